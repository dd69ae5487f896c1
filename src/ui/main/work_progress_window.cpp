/*
 * Runs an import or export on a worker thread while a small dialog shows its progress. Start
 * stores the completion callback, launches the work through StartWorker and starts a 15 ms timer.
 * Poll, on the GUI thread, copies the shared progress index onto the bar until the worker sets
 * `workDone_`. It then joins the worker, reports whether the run was broken and closes the window
 * `lingerMs` later. The progress share and stop state come from StoppableDialog; the destructor
 * uses them to end a worker still running.
 */
#include "ui/main/work_progress_window.h"

#include <QProgressBar>
#include <QTimer>

#include "ui/main/main_window.h"
#include "ui/main/worker_thread.h"

namespace pictorix {

int WorkProgressWindow::lingerMs = 700;

WorkProgressWindow::WorkProgressWindow(MainWindow& owner, ProgressShare& progress, Texts texts,
                                       int maximum)
    : StoppableDialog(
          &owner,
          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
          progress, texts.warningTitle, texts.breakQuestion),
      owner_(owner) {
  setWindowTitle(texts.title);
  setFixedSize(300, 40);
  bar_ = new QProgressBar(this);
  bar_->setGeometry(10, 10, 280, 20);
  // A negative maximum becomes 0; in Qt a 0..0 range shows a busy bar.
  bar_->setRange(0, std::max(maximum, 0));
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setAccessibleName(texts.title);
  poll_ = new QTimer(this);
  poll_->setInterval(15);
  connect(poll_, &QTimer::timeout, this, &WorkProgressWindow::Poll);
  // Centred on the main window.
  move(owner.frameGeometry().center() - rect().center());
}

WorkProgressWindow::~WorkProgressWindow() {
  if (worker_.joinable()) {
    // Releasing the pause wakes a worker held in a pause, which would otherwise never reach the
    // stop check and would leave join hanging.
    progress_.RequestStop();
    progress_.pause.Release();
    worker_.join();
  }
}

void WorkProgressWindow::Start(std::function<void()> work, std::function<void(bool)> finished) {
  finished_ = std::move(finished);
  // Set before the thread exists, so WorkRunning reports true from the start.
  workerKnown_ = true;
  if (const std::string problem = StartWorker(worker_,
                                              [this, work = std::move(work)] {
                                                work();
                                                workDone_ = true;
                                              });
      !problem.empty()) {
    owner_.SetStatusText(QString::fromStdString(problem));
    startFailed_ = true;
    // With no thread, the first Poll takes the finished path and reports the run as broken.
    workDone_ = true;
  }
  poll_->start();
}

void WorkProgressWindow::Poll() {
  if (!workerKnown_) return;
  if (!workDone_) {
    const int index = progress_.Read().index;
    // The bar only moves forward and is capped: index 12 with maximum 10 shows 10.
    if (index > shown_) {
      shown_ = index;
      bar_->setValue(std::min(index, bar_->maximum()));
    }
    return;
  }
  // The worker has already set `workDone_`, so this join only waits for the thread to exit.
  if (worker_.joinable()) worker_.join();
  workerKnown_ = false;
  poll_->stop();
  // Broken means stopped on request or never started.
  const bool broken = Stopped() || startFailed_;
  if (!broken) bar_->setValue(bar_->maximum());
  if (finished_) finished_(broken);
  QTimer::singleShot(lingerMs, this, &QDialog::accept);
}

}  // namespace pictorix
