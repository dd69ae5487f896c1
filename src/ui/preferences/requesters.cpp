#include "ui/preferences/requesters.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QRegularExpression>

#include "platform/draw_font.h"
#include "ui/main/answerer_slot.h"

namespace pictorix {

std::optional<QColor> AskForColour(QWidget* parent, QColor start) {
  if (const auto& answer = AnswererSlot<ColourAnswerer>()) return answer(start);
  const QColor picked =
      QColorDialog::getColor(start, parent, QString(), QColorDialog::DontUseNativeDialog);
  if (!picked.isValid()) return std::nullopt;
  return picked;
}

std::optional<ChosenFont> AskForFont(QWidget* parent, const QString& family, int points) {
  if (const auto& answer = AnswererSlot<FontAnswerer>()) return answer(family, points);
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
  return ReplaceAnswerer(std::move(answerer));
}

FontAnswerer SetFontAnswerer(FontAnswerer answerer) { return ReplaceAnswerer(std::move(answerer)); }

}  // namespace pictorix
