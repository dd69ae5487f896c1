// The window front end's message boxes. Tests replace the answerer so that no box waits for a
// person.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace pictorix {

// A Question asks with the question icon; a WarningQuestion asks about something that may be
// lost or cut short (overwriting, breaking off work), with the warning icon.
enum class BoxKind { Information, Warning, Error, Question, WarningQuestion };

// Shows a box; for either kind of question, true means Yes.
using BoxAnswerer =
    std::function<bool(QWidget* parent, BoxKind kind, const QString& title, const QString& text)>;

bool ShowBox(QWidget* parent, BoxKind kind, const QString& title, const QString& text);

// Replaces how boxes are shown (null restores the real boxes); returns the previous answerer.
BoxAnswerer SetBoxAnswerer(BoxAnswerer answerer);

}  // namespace pictorix
