// Files and folders dropped on the main window (or named on the command line of the window).
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdint>

#include "i18n/text_format.h"
#include "input/import.h"
#include "settings/path_text.h"
#include "ui/main/main_window.h"
#include "ui/main/ui_text.h"
#include "ui/main/work_progress_window.h"

namespace pictorix {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void MainWindow::HandleDroppedFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  pendingPaths_.push_back({paths, 0});
  ContinueOpening();
}

void MainWindow::ContinueOpening() {
  QElapsedTimer turn;
  turn.start();
  while (!pendingPaths_.empty()) {
    // A run, a question or another window of ours is open: the paths wait until it is over, so
    // that nothing joins the list under a conversion and no window opens over a question.
    if (busy || QApplication::activeModalWidget() != nullptr) {
      openingRetry_->start();
      return;
    }
    PendingPaths& batch = pendingPaths_.front();
    // Each drop counts its own imports.
    if (batch.next == 0) progress_.ResetTotal();
    const InputContext input{context_.inputs, context_.state, context_.settings, this};
    while (batch.next < batch.paths.size()) {
      const std::string path = batch.paths[batch.next++];
      if (IsFolder(path)) {
        context_.state.importBaseFolder = WithTrailingSlash(path);
        ImportFolderWithProgress([this, path] {
          // The folder itself is offered too, and refused there.
          AddInputFile({context_.inputs, context_.state, context_.settings, this}, path);
          ContinueOpening();
        });
        return;
      }
      AddInputFile(input, path);
      // A long list is taken in turns, so that the window keeps painting and answering.
      if (turn.elapsed() >= kOpeningTurnMs) {
        QTimer::singleShot(0, this, &MainWindow::ContinueOpening);
        return;
      }
    }
    pendingPaths_.pop_front();
  }
}

void MainWindow::RunWorkWithProgress(const WorkTexts& texts, int maximum,
                                     std::function<void()> work, std::function<void()> then) {
  const LanguageTable& language = context_.language;
  auto* window = new WorkProgressWindow(
      *this, progress_,
      {UiText(language, "Dialog", texts.title), UiText(language, "Msg", texts.question),
       UiText(language, "Msg", "Warning")},
      maximum);
  progress_.PrepareImport();
  ShowWorkWindow(window, std::move(then));
  window->Start(std::move(work), [this, &language, texts](bool broken) {
    FlushRows();
    if (broken) {
      SetStatusText(UiText(language, "Msg", texts.stopped));
    } else {
      SetStatusText(QString::fromStdString(FormatText(language.LookupText("Msg", texts.complete),
                                                      std::to_string(progress_.ConvertedTotal()))));
    }
  });
}

void MainWindow::ImportFolderWithProgress(std::function<void()> then) {
  const InputContext input{context_.inputs, context_.state, context_.settings, this};
  RunWorkWithProgress(
      {"Import Progress", "Ask break import", "Import complete", "Import is not complete"},
      CountFolderEntries(context_.state.importBaseFolder),
      [this, input] { FolderImportWorker(input, progress_); }, std::move(then));
}

void MainWindow::ImportListWithProgress() {
  const InputContext input{context_.inputs, context_.state, context_.settings, this};
  const auto lines = CountLines(context_.state.inputPath);
  RunWorkWithProgress(
      {"Import Progress", "Ask break import", "Import complete", "Import is not complete"},
      static_cast<int>(std::min<int64_t>(lines + 1, INT32_MAX)),
      [this, input] { ListImportWorker(input, progress_); });
}

}  // namespace pictorix
