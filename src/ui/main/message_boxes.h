// The window front end's message boxes. Tests replace the answerer so that no box waits for a
// person.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace pictorix {

enum class BoxKind { Information, Warning, Error, Question };

// Shows a box; for a question, true means Yes.
using BoxAnswerer =
    std::function<bool(QWidget* parent, BoxKind kind, const QString& title, const QString& text)>;

bool ShowBox(QWidget* parent, BoxKind kind, const QString& title, const QString& text);

// Replaces how boxes are shown (null restores the real boxes); returns the previous answerer.
BoxAnswerer SetBoxAnswerer(BoxAnswerer answerer);

}  // namespace pictorix
