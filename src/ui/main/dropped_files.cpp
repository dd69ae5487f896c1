// Files and folders dropped on the main window (or named on the command line of the window).
#include <sys/stat.h>

#include <QApplication>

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

void MainWindow::ImportFolderWithProgress() {
  const LanguageTable& language = context_.language;
  const int maximum = CountFolderEntries(context_.state.importBaseFolder);
  WorkProgressWindow window(
      *this, progress_,
      {UiText(language, "Dialog", "Import Progress"), UiText(language, "Msg", "Ask break import"),
       UiText(language, "Msg", "Warning")},
      maximum);
  progress_.PrepareImport();
  const InputContext input{context_.inputs, context_.state, context_.settings, this};
  window.Run([this, input] { FolderImportWorker(input, progress_); },
             [this, &language](bool broken) {
               FlushRows();
               if (broken) {
                 SetStatusText(UiText(language, "Msg", "Import is not complete"));
               } else {
                 SetStatusText(QString::fromStdString(
                     FormatText(language.LookupText("Msg", "Import complete"),
                                std::to_string(progress_.ConvertedTotal()))));
               }
             });
}

}  // namespace pictorix
