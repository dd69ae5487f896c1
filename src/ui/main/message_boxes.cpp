#include "ui/main/message_boxes.h"

#include <QMessageBox>

namespace pictorix {

namespace {

BoxAnswerer& Answerer() {
  static BoxAnswerer answerer;
  return answerer;
}

}  // namespace

bool ShowBox(QWidget* parent, BoxKind kind, const QString& title, const QString& text) {
  if (Answerer()) return Answerer()(parent, kind, title, text);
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

BoxAnswerer SetBoxAnswerer(BoxAnswerer answerer) {
  BoxAnswerer previous = std::move(Answerer());
  Answerer() = std::move(answerer);
  return previous;
}

}  // namespace pictorix
