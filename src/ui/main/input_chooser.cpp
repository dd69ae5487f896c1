// The input chooser (files or a folder) and the folder dialogs of the main window.
#include <sys/stat.h>

#include <QComboBox>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

#include "settings/path_text.h"
#include "ui/main/file_dialogs.h"
#include "ui/main/main_window.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_commands.h"

namespace pictorix {

namespace {

// Empty text counts as no folder, without calling stat. Otherwise the path must exist and be a
// directory, so a file or a vanished path is refused.
bool IsFolder(const QString& path) {
  struct stat info {};
  return !path.isEmpty() && stat(path.toStdString().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Places one picture button and its caption in the chooser. x is the button's left edge. The
// 120-pixel label starts 20 pixels left of it, so both are centred on x + 40. Both widgets are
// children of the dialog and are deleted with it.
QToolButton* ChooserButton(QDialog& chooser, const QImage& picture, const QString& caption, int x) {
  auto* button = new QToolButton(&chooser);
  button->setGeometry(x, 30, 80, 80);
  button->setIcon(QIcon(QPixmap::fromImage(picture)));
  button->setIconSize(QSize(72, 72));
  button->setAutoRaise(true);
  button->setToolTip(caption);
  button->setAccessibleName(caption);
  auto* label = new QLabel(caption, &chooser);
  label->setGeometry(x - 20, 120, 120, 30);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  return button;
}

}  // namespace

// The chosen files go through HandleDroppedFiles, so they wait behind any running work and are
// taken in turns like a drop. The dialog starts at the stored input path.
void SelectInputFiles(MainWindow& window) {
  WindowContext& context = window.Context();
  const LanguageTable& language = context.language;
  AskForPaths(&window,
              {FileDialogRequest::Kind::OpenFiles, UiText(language, "Dialog", "Select Input Files"),
               QString::fromStdString(context.state.inputPath),
               InputFileFilters(context.inputs.acceptedExtensions,
                                language.LookupText("Dialog", "All Supported Files"),
                                language.LookupText("Dialog", "All Files"))},
              [&window](const QStringList& files) {
                // Offered in the order the dialog gives them, as a drop offers its files.
                std::vector<std::string> paths;
                for (const QString& file : files) paths.push_back(file.toStdString());
                window.HandleDroppedFiles(paths);
                window.Context().state.inputPath.clear();
                window.ResizeMainWindow();
              });
}

void SelectInputFolder(MainWindow& window) {
  WindowContext& context = window.Context();
  std::string start = context.state.importBaseFolder;
  // The dialog starts at the last imported folder, or else at the folder part of the stored input
  // path.
  if (start.empty()) start = FolderPart(context.state.inputPath);
  AskForPaths(&window,
              {FileDialogRequest::Kind::Folder,
               UiText(context.language, "Dialog", "Select Input Folder"),
               QString::fromStdString(start),
               {}},
              [&window](const QStringList& answer) {
                // A cancel, or an answer that is not an existing folder, changes nothing.
                if (answer.isEmpty() || !IsFolder(answer.front())) return;
                // The total is reset before the import, so the progress counts only this folder's
                // files.
                window.Progress().ResetTotal();
                // ImportFolderWithProgress counts and reads the folder from this state field, so
                // it must be stored first, with its trailing slash.
                window.Context().state.importBaseFolder =
                    WithTrailingSlash(answer.front().toStdString());
                window.ImportFolderWithProgress();
              });
}

void SelectOutputFolderCommand(MainWindow& window) {
  WindowContext& context = window.Context();
  std::string start = context.state.outputFolder;
  const std::string shown = window.OutputFolderBox()->currentText().toStdString();
  // A non-empty text shown in the box takes priority over the stored output folder, so the dialog
  // opens where the box points.
  if (!shown.empty()) start = FolderPart(shown);
  AskForPaths(&window,
              {FileDialogRequest::Kind::Folder,
               UiText(context.language, "Dialog", "Select Output Folder"),
               QString::fromStdString(start),
               {}},
              [&window](const QStringList& answer) {
                WindowContext& context = window.Context();
                // Only an existing folder is taken. It is stored with a trailing slash, pushed to
                // the recent folders, and the box is refilled. A cancel changes nothing, but the
                // window is still laid out again.
                if (!answer.isEmpty() && IsFolder(answer.front())) {
                  const std::string folder = WithTrailingSlash(answer.front().toStdString());
                  PushRecentOutputFolder(context.settings, folder);
                  context.state.outputFolder = folder;
                  FillOutputFolderBox(context.settings, context.state, &window);
                }
                window.ResizeMainWindow();
              });
}

void OpenInputChooser(MainWindow& window) {
  const WindowContext& context = window.Context();
  const LanguageTable& language = context.language;
  // The chooser is a small fixed-size dialog with two picture buttons, files and folder. It
  // deletes itself on close.
  auto* chooser = new QDialog(&window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                           Qt::WindowCloseButtonHint);
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  chooser->setWindowTitle(UiText(language, "Menu", "Select Input Files"));
  chooser->setFixedSize(270, 160);
  // When a theme lacks the picture, the result is an empty image: the button shows no icon but
  // still works.
  const auto picture = [&](const char* key) {
    const auto found = context.icons.buttons.find(key);
    return found == context.icons.buttons.end() ? QImage() : found->second;
  };
  QToolButton* files = ChooserButton(*chooser, picture("InFiles"),
                                     UiText(language, "Menu", "Select Input File"), 30);
  QToolButton* folder = ChooserButton(*chooser, picture("InFolder"),
                                      UiText(language, "Menu", "Select Input Folder"), 160);
  // The chooser closes first; its dialog then opens over the main window. Escape and the close
  // box close it with no choice.
  QObject::connect(files, &QToolButton::clicked, chooser, [chooser, &window] {
    chooser->accept();
    SelectInputFiles(window);
  });
  QObject::connect(folder, &QToolButton::clicked, chooser, [chooser, &window] {
    chooser->accept();
    SelectInputFolder(window);
  });
  // The chooser's centre is moved onto the centre of the main window's frame.
  chooser->move(window.frameGeometry().center() - chooser->rect().center());
  // The keyboard starts on the files choice.
  files->setFocus();
  chooser->open();
}

}  // namespace pictorix
