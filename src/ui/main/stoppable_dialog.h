// A progress window whose work can be stopped: while the work runs, the close box and Escape
// ask the window's stop question instead of closing it; afterwards they close it as usual.
#pragma once

#include <QCloseEvent>
#include <QDialog>

namespace pictorix {

class StoppableDialog : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  virtual bool WorkRunning() const = 0;
  virtual void AskToStopWork() = 0;

  void closeEvent(QCloseEvent* event) override {
    if (WorkRunning()) {
      event->ignore();
      AskToStopWork();
      return;
    }
    QDialog::closeEvent(event);
  }

  void reject() override {
    if (WorkRunning()) {
      AskToStopWork();
      return;
    }
    QDialog::reject();
  }
};

}  // namespace pictorix
