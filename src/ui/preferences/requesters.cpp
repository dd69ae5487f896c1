#include "ui/preferences/requesters.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QRegularExpression>

#include "platform/draw_font.h"

namespace pictorix {

namespace {

ColourAnswerer& ColourHook() {
  static ColourAnswerer answerer;
  return answerer;
}

FontAnswerer& FontHook() {
  static FontAnswerer answerer;
  return answerer;
}

}  // namespace

std::optional<QColor> AskForColour(QWidget* parent, QColor start) {
  if (ColourHook()) return ColourHook()(start);
  const QColor picked =
      QColorDialog::getColor(start, parent, QString(), QColorDialog::DontUseNativeDialog);
  if (!picked.isValid()) return std::nullopt;
  return picked;
}

std::optional<ChosenFont> AskForFont(QWidget* parent, const QString& family, int points) {
  if (FontHook()) return FontHook()(family, points);
  bool ok = false;
  QFont start(family);
  if (points > 0) start.setPointSize(points);
  const QFont font =
      QFontDialog::getFont(&ok, start, parent, QString(), QFontDialog::DontUseNativeDialog);
  if (!ok) return std::nullopt;
  const int flags = (font.bold() ? kFontBold : 0) | (font.italic() ? kFontItalic : 0) |
                    (font.underline() ? kFontUnderline : 0) |
                    (font.strikeOut() ? kFontStrikeOut : 0);
  // Qt names a family found under several foundries "Family [foundry]"; fontconfig, which draws
  // the watermark, knows it as "Family".
  QString chosen = font.family();
  chosen.remove(QRegularExpression(R"(\s*\[[^\]]*\]$)"));
  return ChosenFont{chosen, font.pointSize(), flags};
}

ColourAnswerer SetColourAnswerer(ColourAnswerer answerer) {
  ColourAnswerer previous = std::move(ColourHook());
  ColourHook() = std::move(answerer);
  return previous;
}

FontAnswerer SetFontAnswerer(FontAnswerer answerer) {
  FontAnswerer previous = std::move(FontHook());
  FontHook() = std::move(answerer);
  return previous;
}

}  // namespace pictorix
