// The window front end's message boxes. A box opens and the call returns at once; what depends
// on the answer runs from `answered` once the box has closed. No command waits inside the box's
// own event loop, so a press that opens a box (from the keyboard, a screen reader, voice control
// or UI automation, which wait for their call to return) answers at once. Tests replace the
// answerer so that no box waits for a person; `answered` then runs before ShowBox returns.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace pictorix {

// A Question asks with the question icon; a WarningQuestion asks about something that may be
// lost or cut short (overwriting, breaking off work), with the warning icon.
enum class BoxKind { Information, Warning, Error, Question, WarningQuestion };

// For either kind of question, true means Yes; the other boxes always give true.
using BoxAnswered = std::function<void(bool yes)>;

// Opens a box over `parent` (which it blocks until it is answered) and returns.
void ShowBox(QWidget* parent, BoxKind kind, const QString& title, const QString& text,
             BoxAnswered answered = {});

// How tests answer instead of a person: called with the box's contents, returns the answer.
using BoxAnswerer =
    std::function<bool(QWidget* parent, BoxKind kind, const QString& title, const QString& text)>;

// Replaces how boxes are shown (null restores the real boxes); returns the previous answerer.
BoxAnswerer SetBoxAnswerer(BoxAnswerer answerer);

}  // namespace pictorix
