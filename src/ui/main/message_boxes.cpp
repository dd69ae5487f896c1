/*
 * Opens message boxes without waiting for them. When a test answerer is installed, it gives the
 * answer, and `answered` runs before ShowBox returns. Otherwise a QMessageBox opens, reports the
 * answer once it is finished, and deletes itself.
 */
#include "ui/main/message_boxes.h"

#include <QMessageBox>

#include "ui/main/answerer_slot.h"

namespace pictorix {

namespace {

QMessageBox::Icon IconOf(BoxKind kind) {
  switch (kind) {
    case BoxKind::Information:
      return QMessageBox::Information;
    case BoxKind::Warning:
    case BoxKind::WarningQuestion:
      return QMessageBox::Warning;
    case BoxKind::Error:
      return QMessageBox::Critical;
    case BoxKind::Question:
      return QMessageBox::Question;
  }
  // Reached only for a kind value outside the enum.
  return QMessageBox::NoIcon;
}

}  // namespace

void ShowBox(QWidget* parent, BoxKind kind, const QString& title, const QString& text,
             BoxAnswered answered) {
  if (const auto& answer = AnswererSlot<BoxAnswerer>()) {
    const bool yes = answer(parent, kind, title, text);
    if (answered) answered(yes);
    return;
  }
  const bool question = kind == BoxKind::Question || kind == BoxKind::WarningQuestion;
  auto* box =
      new QMessageBox(IconOf(kind), title, text,
                      question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  // A question left with Return, Escape or the close box keeps what is there.
  if (question) box->setDefaultButton(QMessageBox::No);
  // The box frees itself on closing, and the finished handler is tied to its lifetime.
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QDialog::finished, box, [box, question, answered = std::move(answered)] {
    // For questions, anything but a click on Yes, including Escape or the close box, counts as No.
    if (answered) answered(!question || box->clickedButton() == box->button(QMessageBox::Yes));
  });
  box->open();
}

// Returns the previous answerer so a test can put it back.
BoxAnswerer SetBoxAnswerer(BoxAnswerer answerer) { return ReplaceAnswerer(std::move(answerer)); }

}  // namespace pictorix
