// A progress window whose work can be stopped. While the work runs, its close box and Escape ask
// the stop question instead of closing it (and so does the main window's close box); afterwards
// they close it as usual. The question holds the worker at its next step until it is answered.
#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <functional>

#include "batch/progress_share.h"

namespace pictorix {

class StoppableDialog : public QDialog {
 public:
  StoppableDialog(QWidget* parent, Qt::WindowFlags flags, ProgressShare& progress,
                  QString questionTitle, QString question);

  virtual bool WorkRunning() const = 0;

  // Asks whether to stop while the work runs and returns at once; `answered(yes)` runs once the
  // question has closed. On Yes the worker is asked to stop and finishes the step in hand. A
  // second request while the question is open, or one after the work ended, is answered No
  // without asking.
  void AskToStop(std::function<void(bool yes)> answered = {});

  // True once the user chose to stop the running work.
  bool Stopped() const { return stopped_; }

 protected:
  // Told when the worker is held for the question and let go again.
  virtual void WorkHeld(bool /*held*/) {}

  void closeEvent(QCloseEvent* event) override;
  void reject() override;

  ProgressShare& progress_;

 private:
  QString questionTitle_;
  QString question_;
  bool asking_ = false;
  bool stopped_ = false;
};

}  // namespace pictorix
