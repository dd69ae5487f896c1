// The small progress window of an import or export: a bar, a worker thread, the question
// whether to break when the window is closed, and a short linger at the end so the user sees
// the full bar. The main window shows it (MainWindow::ShowWorkWindow) and takes no input while it
// is open.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "ui/main/stoppable_dialog.h"

class QProgressBar;
class QTimer;

namespace pictorix {

class MainWindow;

class WorkProgressWindow : public StoppableDialog {
  Q_OBJECT

 public:
  struct Texts {
    QString title;
    QString breakQuestion;  // asked when the window is closed during the work
    QString warningTitle;
  };

  WorkProgressWindow(MainWindow& owner, ProgressShare& progress, Texts texts, int maximum);
  ~WorkProgressWindow() override;

  // Starts `work` on a worker thread and returns; `finished(broken)` runs on the GUI thread
  // right after the work ended, and the window closes itself `lingerMs` later.
  void Start(std::function<void()> work, std::function<void(bool broken)> finished);

  bool WorkRunning() const override { return workerKnown_; }

  // How long the window stays after the work ended; tests shorten it.
  static int lingerMs;

 private:
  void Poll();

  MainWindow& owner_;
  QProgressBar* bar_ = nullptr;
  QTimer* poll_ = nullptr;
  std::thread worker_;
  std::atomic<bool> workDone_{false};
  bool workerKnown_ = false;
  bool startFailed_ = false;
  int shown_ = 0;
  std::function<void(bool)> finished_;
};

}  // namespace pictorix
