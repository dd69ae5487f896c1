// Importing the input list from a list file and exporting it to one.
#include <sys/stat.h>

#include "i18n/text_format.h"
#include "input/export.h"
#include "input/import.h"
#include "settings/path_text.h"
#include "ui/main/file_dialogs.h"
#include "ui/main/main_window.h"
#include "ui/main/message_boxes.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_commands.h"

namespace pictorix {

namespace {

int64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
}

std::vector<FileFilter> ListFileFilters(const LanguageTable& language) {
  return {{language.LookupText("Dialog", "Text Files"), "*.txt;*.lst"},
          {language.LookupText("Dialog", "All Files"), "*.*"}};
}

}  // namespace

bool ImportListFileCommand(MainWindow& window) {
  WindowContext& context = window.Context();
  const QStringList answer = AskForPaths(
      &window,
      {FileDialogRequest::Kind::OpenFile, UiText(context.language, "Dialog", "Import Input Files"),
       QString::fromStdString(FolderPart(context.state.inputPath) + "list.txt"),
       ListFileFilters(context.language)});
  if (answer.isEmpty()) return false;
  const std::string path = answer.front().toStdString();
  if (FileSize(path) <= 0) return false;
  // The import would take nothing from it either; this says why.
  if (!ListFileRefusal(path).empty()) {
    ShowWarning(window, QString::fromStdString(FormatText(
                            context.language.LookupText("Msg", "Invalid list file"), path)));
    return false;
  }
  window.Progress().ResetTotal();
  context.state.inputPath = path;
  window.ImportListWithProgress();
  return true;
}

bool ExportListCommand(MainWindow& window) {
  WindowContext& context = window.Context();
  const LanguageTable& language = context.language;
  const std::vector<std::string> rows = window.RowPaths();
  if (rows.empty()) {
    ShowWarning(window, UiText(language, "Msg", "Empty input files"));
    return false;
  }
  const QStringList answer = AskForPaths(
      &window, {FileDialogRequest::Kind::SaveFile, UiText(language, "Dialog", "Export Input Files"),
                QString::fromStdString(FolderPart(context.state.inputPath) + "list.txt"),
                ListFileFilters(language)});
  if (answer.isEmpty()) return false;
  std::string path = answer.front().toStdString();
  if (PathExtension(path).empty()) path += ".txt";
  if (FileSize(path) > 0 &&
      !ShowBox(&window, BoxKind::WarningQuestion, UiText(language, "Msg", "Warning"),
               UiText(language, "Msg", "Ask overwrite file"))) {
    return false;
  }
  window.Progress().ResetTotal();
  context.state.inputPath = path;
  window.RunWorkWithProgress(
      {"Export Progress", "Ask break export", "Export complete", "Export is not complete"},
      static_cast<int>(rows.size()),
      [&window, rows, path] { ExportWorker(rows, path, window.Progress()); });
  return true;
}

}  // namespace pictorix
