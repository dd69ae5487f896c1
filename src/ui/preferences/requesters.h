// The colour and font requesters: Qt's own dialogs, which list the fonts fontconfig knows.
// Tests answer them instead of a person.
#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace pictorix {

// What the font requester gives back: the family, the size in points and the style as font
// flags (bold 256, italic 512, underline 4, strike-out 8, added together).
struct ChosenFont {
  QString family;
  int points = 0;
  int flags = 0;
};

// Nothing when the requester was cancelled.
std::optional<QColor> AskForColour(QWidget* parent, QColor start);
std::optional<ChosenFont> AskForFont(QWidget* parent, const QString& family, int points);

// Null restores the real dialogs; each returns the previous answerer.
using ColourAnswerer = std::function<std::optional<QColor>(QColor start)>;
using FontAnswerer = std::function<std::optional<ChosenFont>(const QString& family, int points)>;
ColourAnswerer SetColourAnswerer(ColourAnswerer answerer);
FontAnswerer SetFontAnswerer(FontAnswerer answerer);

}  // namespace pictorix
