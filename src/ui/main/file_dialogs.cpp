/*
 * Builds the filter lists for the window's file dialogs and opens Qt's QFileDialog, or hands the
 * request to a test answerer when one is installed. InputFileFilters and SelectWatermarkImage both
 * put a combined "All Supported Files" line first and "All Files" last. AskForPaths turns each
 * name and pattern pair into Qt's "Name (patterns)" form through QtFilter, sets the mode from the
 * request kind, and passes the selection to the callback once the dialog finishes. The answerer
 * slot is shared state: while it holds a function, no dialog is built and the callback runs before
 * AskForPaths returns.
 */
#include "ui/main/file_dialogs.h"

#include <QFileDialog>
#include <algorithm>

#include "i18n/language_table.h"
#include "settings/format_catalogue.h"
#include "ui/main/answerer_slot.h"

namespace pictorix {

namespace {

// Qt separates patterns with blanks. "*.*" would hide files without a dot here, so all files
// are "*".
QString QtFilter(const FileFilter& filter) {
  // Patterns arrive as "*.tif;*.tiff" and Qt wants "*.tif *.tiff", so each semicolon becomes a
  // blank.
  QString patterns = QString::fromStdString(filter.second);
  patterns.replace(';', ' ');
  // Only an exact "*.*" is replaced, so ("All Files", "*.*") becomes "All Files (*)".
  if (patterns == "*.*") patterns = "*";
  return QString::fromStdString(filter.first) + " (" + patterns + ")";
}

}  // namespace

// Each non-empty extension adds its pattern to the combined line and joins the line of its
// catalogue description, or of the bare extension when the catalogue has none. Example: "tif" then
// "tiff" with one description D give all = "*.tif;*.tiff" and a single line (D, "*.tiff;*.tif").
// Lines keep the order in which their descriptions were first met.
std::vector<FileFilter> InputFileFilters(const std::vector<std::string>& acceptedExtensions,
                                         const std::string& allSupported,
                                         const std::string& allFiles) {
  std::string all;
  std::vector<FileFilter> byDescription;
  for (const std::string& extension : acceptedExtensions) {
    // An empty extension is skipped, so no bare "*." pattern is ever offered.
    if (extension.empty()) continue;
    const std::string pattern = "*." + extension;
    // The separator goes only between patterns, so the combined text never starts with ';'.
    all += (all.empty() ? "" : ";") + pattern;
    const InputFormatEntry* entry = FindInputFormat(extension);
    const std::string description(entry != nullptr ? entry->description : extension);
    auto line = std::find_if(byDescription.begin(), byDescription.end(),
                             [&](const FileFilter& f) { return f.first == description; });
    if (line == byDescription.end()) {
      byDescription.emplace_back(description, pattern);
    } else {
      line->second = pattern + ";" + line->second;
    }
  }
  // With no usable extension, only two lines result: the combined line with an empty pattern text,
  // and "All Files".
  std::vector<FileFilter> filters{{allSupported, all}};
  filters.insert(filters.end(), byDescription.begin(), byDescription.end());
  filters.emplace_back(allFiles, "*.*");
  return filters;
}

void AskForPaths(QWidget* parent, const FileDialogRequest& request, PathsChosen chosen) {
  // A test answer goes straight to the callback, and no dialog is built.
  if (const auto& answer = AnswererSlot<DialogAnswerer>()) {
    chosen(answer(request));
    return;
  }
  // The dialog deletes itself on close, so nothing else owns it. The finished handler reads the
  // selection before that deletion happens.
  auto* dialog = new QFileDialog(parent, request.title, request.start);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  QStringList filters;
  for (const FileFilter& filter : request.filters) filters << QtFilter(filter);
  // Folder requests carry no filters, so Qt's default filter is left in place.
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  switch (request.kind) {
    case FileDialogRequest::Kind::OpenFiles:
      dialog->setFileMode(QFileDialog::ExistingFiles);
      break;
    case FileDialogRequest::Kind::OpenFile:
      dialog->setFileMode(QFileDialog::ExistingFile);
      break;
    case FileDialogRequest::Kind::SaveFile:
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->setFileMode(QFileDialog::AnyFile);
      // Overwriting is asked by the caller, with its own question.
      dialog->setOption(QFileDialog::DontConfirmOverwrite);
      break;
    case FileDialogRequest::Kind::Folder:
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  // A start that names an existing file preselects it. A folder start only sets the directory
  // given to the constructor.
  if (request.kind != FileDialogRequest::Kind::Folder && QFileInfo(request.start).isFile()) {
    dialog->selectFile(request.start);
  }
  // The dialog is the connection's context, so the callback goes away with it. A cancel or a
  // closed window gives an empty list, which callers treat as no choice.
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [dialog, chosen = std::move(chosen)](int result) {
                     chosen(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
                   });
  // open() shows the dialog window-modally and returns at once.
  dialog->open();
}

void SelectWatermarkImage(QWidget* parent, const LanguageTable& language, const QString& start,
                          std::function<void(const QString& chosen)> chosen) {
  // The picture types the watermark stage reads; their names are the same in every language.
  const std::vector<FileFilter> types = {
      {"Portable Network Graphics", "*.png"},
      {"Windows or OS/2 Bitmap", "*.bmp;*.rle;*.dib"},
      {"JPEG File", "*.jpg;*.jpeg;*.jpe;*.jif"},
  };
  // The combined line joins the three type lines in order:
  // "*.png;*.bmp;*.rle;*.dib;*.jpg;*.jpeg;*.jpe;*.jif".
  std::string all;
  for (const FileFilter& type : types) all += (all.empty() ? "" : ";") + type.second;
  std::vector<FileFilter> filters{{language.LookupText("Dialog", "All Supported Files"), all}};
  filters.insert(filters.end(), types.begin(), types.end());
  filters.emplace_back(language.LookupText("Dialog", "All Files"), "*.*");
  // Blanks around the typed path are trimmed, so a stray space does not stop an existing file from
  // being preselected.
  AskForPaths(parent,
              {FileDialogRequest::Kind::OpenFile,
               QString::fromStdString(language.LookupText("Dialog", "Select Watermark Image")),
               start.trimmed(), filters},
              [chosen = std::move(chosen)](const QStringList& paths) {
                // An open-file dialog gives at most one path, and only the first is passed on.
                chosen(paths.isEmpty() ? QString() : paths.front());
              });
}

DialogAnswerer SetDialogAnswerer(DialogAnswerer answerer) {
  return ReplaceAnswerer(std::move(answerer));
}

}  // namespace pictorix
