/*
 * Implements the stop question for progress dialogs. AskToStop holds the shared progress pause,
 * tells the subclass through WorkHeld, and shows a non-blocking warning box. Its answer releases
 * the hold and may request a stop. closeEvent and reject send the close box and Escape through
 * AskToStop while WorkRunning() is true.
 */
#include "ui/main/stoppable_dialog.h"

#include "ui/main/message_boxes.h"

namespace pictorix {

StoppableDialog::StoppableDialog(QWidget* parent, Qt::WindowFlags flags, ProgressShare& progress,
                                 QString questionTitle, QString question)
    : QDialog(parent, flags),
      progress_(progress),
      questionTitle_(std::move(questionTitle)),
      question_(std::move(question)) {}

void StoppableDialog::AskToStop(std::function<void(bool yes)> answered) {
  if (!WorkRunning() || asking_) {
    if (answered) answered(false);
    return;
  }
  asking_ = true;
  // The hold comes before the box opens, so the worker waits at its next step while the question
  // is shown.
  progress_.pause.Hold();
  WorkHeld(true);
  ShowBox(this, BoxKind::WarningQuestion, questionTitle_, question_,
          [this, answered = std::move(answered)](bool yes) {
            progress_.pause.Release();
            WorkHeld(false);
            asking_ = false;
            // The work may have ended while the box was open; a Yes then stops nothing and
            // Stopped() stays false.
            if (yes && WorkRunning()) {
              stopped_ = true;
              progress_.RequestStop();
            }
            if (answered) answered(yes);
          });
}

void StoppableDialog::closeEvent(QCloseEvent* event) {
  if (WorkRunning()) {
    // Ignored so the window stays open while the question is asked.
    event->ignore();
    AskToStop();
    return;
  }
  QDialog::closeEvent(event);
}

void StoppableDialog::reject() {
  if (WorkRunning()) {
    AskToStop();
    return;
  }
  QDialog::reject();
}

}  // namespace pictorix
