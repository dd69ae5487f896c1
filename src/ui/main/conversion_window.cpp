/*
 * Runs a conversion on a worker thread while a 15 ms timer polls the shared progress on the GUI
 * thread. Start prepares the ProgressShare and starts the worker, which runs HelperConversionRun
 * and then sets workDone_. Poll redraws only when the published index has moved past shown_, and
 * once workDone_ is set it calls Finish, which joins the worker, stops the timer and shows the
 * outcome. Worker and dialog share only the ProgressShare and the atomic workDone_. Time spent
 * with the stop question open is held out of the worked time behind the estimate of time left.
 */
#include "ui/main/conversion_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "batch/helper_pool.h"
#include "i18n/text_format.h"
#include "ui/main/main_window.h"
#include "ui/main/progress_text.h"
#include "ui/main/ui_text.h"
#include "ui/main/worker_thread.h"

namespace pictorix {

// These are the defaults for window runs; tests replace them before Start.
HelperOptions ConversionWindow::helperOptions;
std::string ConversionWindow::helperProgram = kOwnProgram;

namespace {
// Labels and the bar are 280 pixels wide, leaving a 10-pixel margin on each side of the 300-wide
// window.
constexpr int kTextWidth = 280;
// The failure list needs room for whole paths and reasons: the window widens while it shows.
constexpr int kDetailsWidth = 640;
constexpr int kDetailsHeight = 210;
}  // namespace

// total_ is the number of inputs when the window is built; the time line appears only for runs of
// more than four files.
ConversionWindow::ConversionWindow(MainWindow& owner)
    : StoppableDialog(&owner,
                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                      owner.Progress(), UiText(owner.Context().language, "Msg", "Warning"),
                      UiText(owner.Context().language, "Msg", "Ask break conversion")),
      owner_(owner),
      total_(static_cast<int>(owner.Context().inputs.Size())),
      showTime_(total_ > 4) {
  const LanguageTable& language = owner.Context().language;
  setWindowTitle(UiText(language, "Dialog", "Convert Progress"));
  setFixedSize(300, 130);
  fileText_ = new QLabel(this);
  fileText_->setGeometry(10, 13, kTextWidth, 20);
  timeText_ = new QLabel(this);
  timeText_->setGeometry(10, 33, kTextWidth, 20);
  timeText_->setText(
      QString::fromStdString(FormatText(language.LookupText("Dialog", "Time Remaining"),
                                        language.LookupText("Dialog", "Time Unknown"))));
  bar_ = new QProgressBar(this);
  bar_->setGeometry(10, showTime_ ? 60 : 50, kTextWidth, 20);
  // The range ends one past total_: during the run the bar shows the snapshot index, which reaches
  // at most total_, and only Finish sets total_+1. With 10 files the range is 0..11, so the bar is
  // full only after the run ends.
  bar_->setRange(0, total_ + 1);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setAccessibleName(windowTitle());
  timeText_->setVisible(showTime_);
  ok_ = new QPushButton(UiText(language, "Dialog", "OK"), this);
  ok_->setGeometry(110, 95, 80, 25);
  ok_->setDefault(true);
  ok_->setEnabled(false);
  // OK accepts only once workerKnown_ is false, that is after Finish; the button also stays
  // disabled until then.
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (!workerKnown_) accept();
  });
  // Which files failed, and why: offered only when a run ends with failures.
  details_ = new QPushButton(UiText(language, "Dialog", "Details"), this);
  details_->setGeometry(200, 95, 90, 25);
  details_->setCheckable(true);
  details_->hide();
  failureList_ = new QPlainTextEdit(this);
  // The list sits at y 130, just below the normal 130-pixel window, so it can be seen only after
  // the window grows; it is 620 by 200.
  failureList_->setGeometry(10, 130, kDetailsWidth - 20, kDetailsHeight - 10);
  failureList_->setReadOnly(true);
  failureList_->setLineWrapMode(QPlainTextEdit::NoWrap);
  failureList_->setAccessibleName(details_->text());
  failureList_->hide();
  connect(details_, &QPushButton::toggled, this, [this](bool open) {
    failureList_->setVisible(open);
    // Open, the window becomes 640 by 340; closed, it goes back to 300 by 130.
    setFixedSize(open ? kDetailsWidth : 300, open ? 130 + kDetailsHeight : 130);
  });

  // Takes the average width of the nine sample characters; when the metrics give 0 it falls back
  // to 7, so 280/7 allows 40 characters per line.
  const int measured = QFontMetrics(font()).horizontalAdvance(QStringLiteral("abc123:\\-")) / 9;
  charWidth_ = measured > 0 ? measured : 7;
  fitCharacters_ = kTextWidth / charWidth_;

  poll_ = new QTimer(this);
  poll_->setInterval(15);
  connect(poll_, &QTimer::timeout, this, &ConversionWindow::Poll);
  // Centres the dialog on the main window's frame.
  move(owner.frameGeometry().center() - rect().center());
}

// While the worker still runs, it is asked to stop and the pause is released so that a waiting
// worker can wake up, and then it is joined; destroying a joinable std::thread would end the
// program.
ConversionWindow::~ConversionWindow() {
  if (worker_.joinable()) {
    owner_.Progress().RequestStop();
    owner_.Progress().pause.Release();
    worker_.join();
  }
}

void ConversionWindow::Start() {
  WindowContext& context = owner_.Context();
  ProgressShare& progress = owner_.Progress();
  // The share is reset before the worker starts, so the first poll sees this run's state rather
  // than an earlier one.
  progress.PrepareConversion();
  workerKnown_ = true;
  clock_.start();
  // Worked time starts at 0 together with clock_, and both use the same elapsed milliseconds.
  worked_.Start(0);
  startProblem_ = StartWorker(worker_, [this, &context, &progress] {
    HelperConversionRun(context.settings, context.state, context.inputs, progress, helperOptions,
                        {}, helperProgram)
        .Run();
    workDone_ = true;
  });
  // A non-empty start problem means no worker is running; marking the work done lets the next poll
  // go straight to Finish.
  if (!startProblem_.empty()) workDone_ = true;
  poll_->start();
}

// While the stop question is open the worked time is frozen at the current clock reading, and it
// resumes from the reading taken when the question closes.
void ConversionWindow::WorkHeld(bool held) {
  if (held) {
    worked_.Hold(clock_.elapsed());
  } else {
    worked_.Release(clock_.elapsed());
  }
}

QString ConversionWindow::ProgressText(int index) const {
  return QString::fromStdString(FormatText(owner_.Context().language.LookupText("Msg", "Progress"),
                                           std::to_string(index), std::to_string(total_)));
}

void ConversionWindow::Poll() {
  // After Finish clears workerKnown_, any remaining timeouts do nothing.
  if (!workerKnown_) return;
  if (workDone_) {
    Finish();
    return;
  }
  const ProgressSnapshot now = owner_.Progress().Read();
  // Redraws only on progress: with shown_ at 3, a snapshot whose index is still 3 changes nothing.
  if (now.index <= shown_) return;
  ShowProgress(now, worked_.WorkedMs(clock_.elapsed()));
}

void ConversionWindow::ShowProgress(const ProgressSnapshot& now, int64_t workedMs) {
  shown_ = now.index;
  const LanguageTable& language = owner_.Context().language;
  setWindowTitle(UiText(language, "Dialog", "Convert Progress") + " " + ProgressText(now.index));
  QString file = QString::fromStdString(now.currentFile);
  // The path is shortened when its estimated pixel width exceeds 280: 50 characters at 7 pixels
  // make 350, so the text is cut to 40 characters.
  if (kTextWidth < file.size() * charWidth_) file = ShortenMiddle(file, fitCharacters_);
  fileText_->setText(file);
  // The estimate waits until a file duration has been published; at index 5 of 20, the pace comes
  // from the 4 files already finished.
  if (showTime_ && now.lastDuration != 0) {
    // The file in hand is not finished: only those before it tell the pace.
    const int64_t left = RemainingMs(workedMs, now.index - 1, total_);
    timeText_->setText(QString::fromStdString(FormatText(
        language.LookupText("Dialog", "Time Remaining"), FormatDuration(left).toStdString())));
  }
  bar_->setValue(now.index);
}

void ConversionWindow::Finish() {
  // Joining first ensures the worker has finished writing the counts and results read below.
  if (worker_.joinable()) worker_.join();
  workerKnown_ = false;
  poll_->stop();
  const LanguageTable& language = owner_.Context().language;
  const int converted = owner_.Progress().ConvertedTotal();
  const int index = owner_.Progress().Read().index;
  if (Stopped()) {
    const QString stoppedText = UiText(language, "Msg", "Conversion is not complete");
    owner_.SetStatusText(stoppedText);
    fileText_->setText(stoppedText);
    setWindowTitle(stoppedText + " " + ProgressText(index));
    // No time is left to estimate: an estimate from before the stop would only mislead.
    timeText_->clear();
  } else {
    const QString complete = UiText(language, "Msg", "Conversion complete");
    owner_.SetStatusText(complete);
    setWindowTitle(complete + " " + ProgressText(index));
    std::string counts = FormatText(language.LookupText("Msg", "Files converted"),
                                    std::to_string(converted), std::to_string(total_));
    // Skipped files count as neither converted nor failed; the skipped total is appended to the
    // counts only when it is above zero.
    const auto results = owner_.Progress().Results();
    const auto skipped = std::count_if(results.begin(), results.end(),
                                       [](const FileResult& result) { return result.skipped; });
    if (skipped > 0) {
      counts +=
          "; " + FormatText(language.LookupText("Msg", "Files skipped"), std::to_string(skipped));
    }
    fileText_->setText(QString::fromStdString(counts));
    timeText_->setText(QString::fromStdString(
        FormatText(language.LookupText("Dialog", "Time Remaining"), "00:00:00")));
    // Only a finished run fills the bar, to total_+1.
    bar_->setValue(total_ + 1);
  }
  // A start problem replaces both the status text and the file line, whether or not the run was
  // stopped.
  if (!startProblem_.empty()) {
    owner_.SetStatusText(QString::fromStdString(startProblem_));
    fileText_->setText(QString::fromStdString(startProblem_));
  }
  // The main window was closed during the run: it closes now, with nothing left to read.
  if (owner_.closeAfterWork) {
    // The dialog closes at once, so no failure list is built and OK is never enabled.
    accept();
    return;
  }
  QString failures;
  for (const FileResult& result : owner_.Progress().Results()) {
    // A failure is any result that is neither converted nor skipped; each one becomes a line
    // "path: reason", or just the path when no reason was given.
    if (result.converted || result.skipped) continue;
    failures += QString::fromStdString(result.inputPath);
    if (!result.reason.empty()) failures += ": " + QString::fromStdString(result.reason);
    failures += '\n';
  }
  if (!failures.isEmpty()) {
    failureList_->setPlainText(failures);
    details_->show();
  }
  // OK becomes usable only now, after the results are on screen.
  ok_->setEnabled(true);
  ok_->setFocus();
}

}  // namespace pictorix
