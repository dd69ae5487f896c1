// The file and folder dialogs of the window: Qt's own dialogs (the same on every desktop, and
// drivable by tests), and the filter lists they offer. A dialog opens and the call returns at
// once; the answer arrives through a callback once the dialog has closed.
#pragma once

#include <QStringList>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace pictorix {
class LanguageTable;
}

namespace pictorix {

// A filter choice: display name and its patterns ("*.tif;*.tiff").
using FileFilter = std::pair<std::string, std::string>;

// "All Supported Files" with every accepted extension, one line per description (extensions
// sharing one share the line, the one met last first), and "All Files" with "*.*".
std::vector<FileFilter> InputFileFilters(const std::vector<std::string>& acceptedExtensions,
                                         const std::string& allSupported,
                                         const std::string& allFiles);

struct FileDialogRequest {
  enum class Kind { OpenFiles, OpenFile, SaveFile, Folder };
  Kind kind = Kind::OpenFile;
  QString title;
  QString start;                    // a folder or a file to start at
  std::vector<FileFilter> filters;  // the first is preselected; none for folders
};

// Opens the dialog over `parent`; `chosen` gets the chosen paths, none when it was cancelled.
using PathsChosen = std::function<void(const QStringList& chosen)>;
void AskForPaths(QWidget* parent, const FileDialogRequest& request, PathsChosen chosen);

// The image watermark's "...": an open-file dialog starting at `start`; `chosen` gets the chosen
// path, or an empty text when it was cancelled.
void SelectWatermarkImage(QWidget* parent, const LanguageTable& language, const QString& start,
                          std::function<void(const QString& chosen)> chosen);

// Tests answer the dialogs instead of a person, at once; null restores the real dialogs. Returns
// the previous answerer.
using DialogAnswerer = std::function<QStringList(const FileDialogRequest&)>;
DialogAnswerer SetDialogAnswerer(DialogAnswerer answerer);

}  // namespace pictorix
