#include "ui/main/message_boxes.h"

#include <QMessageBox>

#include "ui/main/answerer_slot.h"

namespace pictorix {

bool ShowBox(QWidget* parent, BoxKind kind, const QString& title, const QString& text) {
  if (const auto& answer = AnswererSlot<BoxAnswerer>()) return answer(parent, kind, title, text);
  switch (kind) {
    case BoxKind::Information:
      QMessageBox::information(parent, title, text);
      return true;
    case BoxKind::Warning:
      QMessageBox::warning(parent, title, text);
      return true;
    case BoxKind::Error:
      QMessageBox::critical(parent, title, text);
      return true;
    case BoxKind::Question:
      return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    case BoxKind::WarningQuestion:
      return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) == QMessageBox::Yes;
  }
  return false;
}

BoxAnswerer SetBoxAnswerer(BoxAnswerer answerer) { return ReplaceAnswerer(std::move(answerer)); }

}  // namespace pictorix
