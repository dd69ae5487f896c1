/*
 * Opens Qt's own colour and font dialogs window-modally and returns before the choice is made.
 * Each dialog deletes itself on closing, and its finished signal hands the result, or nullopt on
 * cancel, to the caller's callback. When a test answerer is installed, the callback runs at once
 * with its answer and no dialog is shown.
 */
#include "ui/preferences/requesters.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QRegularExpression>

#include "platform/draw_font.h"
#include "ui/main/answerer_slot.h"

namespace pictorix {

namespace {

ChosenFont FromQFont(const QFont& font) {
  const int flags = (font.bold() ? kFontBold : 0) | (font.italic() ? kFontItalic : 0) |
                    (font.underline() ? kFontUnderline : 0) |
                    (font.strikeOut() ? kFontStrikeOut : 0);
  // Qt names a family found under several foundries "Family [foundry]"; fontconfig, which draws
  // the watermark, knows it as "Family".
  QString family = font.family();
  // Only a trailing bracketed part and the spaces before it are dropped: "Sans [abc]" becomes
  // "Sans", while a bracket elsewhere in the name stays.
  family.remove(QRegularExpression(R"(\s*\[[^\]]*\]$)"));
  return ChosenFont{family, font.pointSize(), flags};
}

}  // namespace

void AskForColour(QWidget* parent, QColor start,
                  std::function<void(std::optional<QColor> chosen)> chosen) {
  // An installed answerer takes the place of the dialog; the callback then runs before this call
  // returns.
  if (const auto& answer = AnswererSlot<ColourAnswerer>()) {
    chosen(answer(start));
    return;
  }
  auto* dialog = new QColorDialog(start, parent);
  dialog->setOption(QColorDialog::DontUseNativeDialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [dialog, chosen = std::move(chosen)](int result) {
                     const QColor picked = dialog->selectedColor();
                     // An accepted dialog with an invalid colour is reported as a cancel.
                     if (result == QDialog::Accepted && picked.isValid()) {
                       chosen(picked);
                     } else {
                       chosen(std::nullopt);
                     }
                   });
  static_cast<QDialog*>(dialog)->open();
}

void AskForFont(QWidget* parent, const QString& family, int points,
                std::function<void(std::optional<ChosenFont> chosen)> chosen) {
  if (const auto& answer = AnswererSlot<FontAnswerer>()) {
    chosen(answer(family, points));
    return;
  }
  QFont start(family);
  if (points > 0) start.setPointSize(points);
  auto* dialog = new QFontDialog(start, parent);
  dialog->setOption(QFontDialog::DontUseNativeDialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [dialog, chosen = std::move(chosen)](int result) {
                     if (result == QDialog::Accepted) {
                       chosen(FromQFont(dialog->selectedFont()));
                     } else {
                       chosen(std::nullopt);
                     }
                   });
  static_cast<QDialog*>(dialog)->open();
}

// Swaps in the new answerer and hands back the one it replaces, so a test can put it back
// afterwards.
ColourAnswerer SetColourAnswerer(ColourAnswerer answerer) {
  return ReplaceAnswerer(std::move(answerer));
}

FontAnswerer SetFontAnswerer(FontAnswerer answerer) { return ReplaceAnswerer(std::move(answerer)); }

}  // namespace pictorix
