// The conversion's progress window: which file is in hand, how far the run is, the time left,
// the question whether to stop, and at the end the result and, when files failed, which. The
// main window shows it (MainWindow::ShowWorkWindow) and takes no input while it is open.
#pragma once

#include <QElapsedTimer>
#include <atomic>
#include <string>
#include <thread>

#include "batch/conversion_run.h"
#include "batch/helper_options.h"
#include "batch/progress_share.h"
#include "ui/main/progress_text.h"
#include "ui/main/stoppable_dialog.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace pictorix {

class MainWindow;

class ConversionWindow : public StoppableDialog {
  Q_OBJECT

 public:
  explicit ConversionWindow(MainWindow& owner);
  ~ConversionWindow() override;

  // Starts the worker and returns; the window stays until the user closes it after the run.
  void Start();

  // Helper processes used by window runs; tests set them.
  static HelperOptions helperOptions;
  // The program started as the helpers: this one, unless a test runs elsewhere.
  static std::string helperProgram;

  QLabel* FileText() const { return fileText_; }
  QLabel* TimeText() const { return timeText_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* DetailsButton() const { return details_; }
  QPlainTextEdit* FailureList() const { return failureList_; }
  bool WorkRunning() const override { return workerKnown_; }

  // Shows the run as `now` tells it after `workedMs` of work; the poll calls it with what the
  // worker published, tests with a state of their making.
  void ShowProgress(const ProgressSnapshot& now, int64_t workedMs);

 protected:
  // The time the stop question is open is no work: it stays out of the time left.
  void WorkHeld(bool held) override;

 private:
  void Poll();
  void Finish();
  QString ProgressText(int index) const;

  MainWindow& owner_;
  std::string startProblem_;  // why the conversion could not start, when it could not
  const int total_;
  const bool showTime_;
  int charWidth_ = 7;
  int fitCharacters_ = 40;

  QLabel* fileText_ = nullptr;
  QLabel* timeText_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* details_ = nullptr;
  QPlainTextEdit* failureList_ = nullptr;
  QTimer* poll_ = nullptr;

  std::thread worker_;
  std::atomic<bool> workDone_{false};
  bool workerKnown_ = false;
  int shown_ = 0;
  QElapsedTimer clock_;
  WorkingTime worked_;
};

}  // namespace pictorix
