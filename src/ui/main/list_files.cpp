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

// Returns the size of a regular file, or -1 when the path is missing or is not a regular file. A
// caller's "<= 0" check therefore treats a missing file, a folder and an empty file alike.
int64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
}

// Both list dialogs offer text and list files first, then all files.
std::vector<FileFilter> ListFileFilters(const LanguageTable& language) {
  return {{language.LookupText("Dialog", "Text Files"), "*.txt;*.lst"},
          {language.LookupText("Dialog", "All Files"), "*.*"}};
}

}  // namespace

void ImportListFileCommand(MainWindow& window) {
  WindowContext& context = window.Context();
  // The dialog proposes a file named list.txt in the folder of the stored input path.
  AskForPaths(
      &window,
      {FileDialogRequest::Kind::OpenFile, UiText(context.language, "Dialog", "Import Input Files"),
       QString::fromStdString(FolderPart(context.state.inputPath) + "list.txt"),
       ListFileFilters(context.language)},
      [&window](const QStringList& answer) {
        if (answer.isEmpty()) return;
        const std::string path = answer.front().toStdString();
        // A missing, non-regular or empty file is passed over silently, without a warning.
        if (FileSize(path) <= 0) return;
        // The import would take nothing from it either; this says why.
        if (!ListFileRefusal(path).empty()) {
          ShowWarning(window,
                      QString::fromStdString(FormatText(
                          window.Context().language.LookupText("Msg", "Invalid list file"), path)));
          return;
        }
        // The accepted path becomes the stored input path, which ImportListWithProgress reads to
        // count the lines and to import.
        window.Progress().ResetTotal();
        window.Context().state.inputPath = path;
        window.ImportListWithProgress();
      });
}

namespace {

// Stores the export path as the input path, so the next list dialog starts in its folder. Then it
// runs ExportWorker on its own copy of the rows, with the row count as the progress maximum.
void ExportTo(MainWindow& window, const std::vector<std::string>& rows, const std::string& path) {
  window.Progress().ResetTotal();
  window.Context().state.inputPath = path;
  window.RunWorkWithProgress(
      {"Export Progress", "Ask break export", "Export complete", "Export is not complete"},
      static_cast<int>(rows.size()),
      [&window, rows, path] { ExportWorker(rows, path, window.Progress()); });
}

}  // namespace

void ExportListCommand(MainWindow& window) {
  WindowContext& context = window.Context();
  const LanguageTable& language = context.language;
  // The rows are taken as the list stands when the command starts; later changes do not reach this
  // export. An empty list gets a warning, and no dialog opens.
  std::vector<std::string> rows = window.RowPaths();
  if (rows.empty()) {
    ShowWarning(window, UiText(language, "Msg", "Empty input files"));
    return;
  }
  AskForPaths(&window,
              {FileDialogRequest::Kind::SaveFile, UiText(language, "Dialog", "Export Input Files"),
               QString::fromStdString(FolderPart(context.state.inputPath) + "list.txt"),
               ListFileFilters(language)},
              [&window, rows = std::move(rows)](const QStringList& answer) {
                if (answer.isEmpty()) return;
                std::string path = answer.front().toStdString();
                // A name without an extension gets ".txt", so "list" becomes "list.txt". The
                // existence check below uses that final name.
                if (PathExtension(path).empty()) path += ".txt";
                // A missing or empty file is written at once. Only a non-empty existing file
                // brings the overwrite question, because the dialog itself does not ask it.
                if (FileSize(path) <= 0) {
                  ExportTo(window, rows, path);
                  return;
                }
                const LanguageTable& language = window.Context().language;
                ShowBox(&window, BoxKind::WarningQuestion, UiText(language, "Msg", "Warning"),
                        UiText(language, "Msg", "Ask overwrite file"),
                        [&window, rows, path](bool yes) {
                          // No leaves the file alone, and nothing runs.
                          if (yes) ExportTo(window, rows, path);
                        });
              });
}

}  // namespace pictorix
