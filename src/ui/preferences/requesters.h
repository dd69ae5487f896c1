// The colour and font requesters: Qt's own dialogs, which list the fonts fontconfig knows. A
// requester opens and the call returns at once; the choice arrives through a callback once it
// has closed. Tests answer them instead of a person, at once.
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

// `chosen` gets nothing when the requester was cancelled.
void AskForColour(QWidget* parent, QColor start,
                  std::function<void(std::optional<QColor> chosen)> chosen);
void AskForFont(QWidget* parent, const QString& family, int points,
                std::function<void(std::optional<ChosenFont> chosen)> chosen);

// Null restores the real dialogs; each returns the previous answerer.
using ColourAnswerer = std::function<std::optional<QColor>(QColor start)>;
using FontAnswerer = std::function<std::optional<ChosenFont>(const QString& family, int points)>;
ColourAnswerer SetColourAnswerer(ColourAnswerer answerer);
FontAnswerer SetFontAnswerer(FontAnswerer answerer);

}  // namespace pictorix
