// Files and folders dropped on the main window (or named on the command line of the window).
#include <sys/stat.h>

#include <QApplication>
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
  progress_.ResetTotal();
  const InputContext input{context_.inputs, context_.state, context_.settings, this};
  for (const std::string& path : paths) {
    if (IsFolder(path)) {
      context_.state.importBaseFolder = WithTrailingSlash(path);
      ImportFolderWithProgress();
    }
    AddInputFile(input, path);
    QApplication::processEvents(QEventLoop::AllEvents, 2);
  }
}

void MainWindow::RunWorkWithProgress(const WorkTexts& texts, int maximum,
                                     std::function<void()> work) {
  const LanguageTable& language = context_.language;
  WorkProgressWindow window(
      *this, progress_,
      {UiText(language, "Dialog", texts.title), UiText(language, "Msg", texts.question),
       UiText(language, "Msg", "Warning")},
      maximum);
  progress_.PrepareImport();
  window.Run(std::move(work), [this, &language, &texts](bool broken) {
    FlushRows();
    if (broken) {
      SetStatusText(UiText(language, "Msg", texts.stopped));
    } else {
      SetStatusText(QString::fromStdString(FormatText(language.LookupText("Msg", texts.complete),
                                                      std::to_string(progress_.ConvertedTotal()))));
    }
  });
}

void MainWindow::ImportFolderWithProgress() {
  const InputContext input{context_.inputs, context_.state, context_.settings, this};
  RunWorkWithProgress(
      {"Import Progress", "Ask break import", "Import complete", "Import is not complete"},
      CountFolderEntries(context_.state.importBaseFolder),
      [this, input] { FolderImportWorker(input, progress_); });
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
