// The input chooser (files or a folder) and the folder dialogs of the main window.
#include <sys/stat.h>

#include <QApplication>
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

bool IsFolder(const QString& path) {
  struct stat info {};
  return !path.isEmpty() && stat(path.toStdString().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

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

bool SelectInputFiles(MainWindow& window) {
  WindowContext& context = window.Context();
  const LanguageTable& language = context.language;
  const QStringList files =
      AskForPaths(&window, {FileDialogRequest::Kind::OpenFiles,
                            UiText(language, "Dialog", "Select Input Files"),
                            QString::fromStdString(context.state.inputPath),
                            InputFileFilters(context.inputs.acceptedExtensions,
                                             language.LookupText("Dialog", "All Supported Files"),
                                             language.LookupText("Dialog", "All Files"))});
  bool added = false;
  const InputContext input{context.inputs, context.state, context.settings, &window};
  for (const QString& file : files) {
    added = AddInputFile(input, file.toStdString()) || added;
    QApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  context.state.inputPath.clear();
  window.ResizeMainWindow();
  return added;
}

bool SelectInputFolder(MainWindow& window) {
  WindowContext& context = window.Context();
  std::string start = context.state.importBaseFolder;
  if (start.empty()) start = FolderPart(context.state.inputPath);
  const QStringList answer =
      AskForPaths(&window, {FileDialogRequest::Kind::Folder,
                            UiText(context.language, "Dialog", "Select Input Folder"),
                            QString::fromStdString(start),
                            {}});
  if (answer.isEmpty() || !IsFolder(answer.front())) return false;
  window.Progress().ResetTotal();
  context.state.importBaseFolder = WithTrailingSlash(answer.front().toStdString());
  window.ImportFolderWithProgress();
  return true;
}

void SelectOutputFolderCommand(MainWindow& window) {
  WindowContext& context = window.Context();
  std::string start = context.state.outputFolder;
  const std::string shown = window.OutputFolderBox()->currentText().toStdString();
  if (!shown.empty()) start = FolderPart(shown);
  const QStringList answer =
      AskForPaths(&window, {FileDialogRequest::Kind::Folder,
                            UiText(context.language, "Dialog", "Select Output Folder"),
                            QString::fromStdString(start),
                            {}});
  if (!answer.isEmpty() && IsFolder(answer.front())) {
    const std::string folder = WithTrailingSlash(answer.front().toStdString());
    PushRecentOutputFolder(context.settings, folder);
    context.state.outputFolder = folder;
    FillOutputFolderBox(context.settings, context.state, &window);
  }
  window.ResizeMainWindow();
}

void OpenInputChooser(MainWindow& window) {
  const WindowContext& context = window.Context();
  const LanguageTable& language = context.language;
  QDialog chooser(&window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint);
  chooser.setWindowTitle(UiText(language, "Menu", "Select Input Files"));
  chooser.setFixedSize(270, 160);
  const auto picture = [&](const char* key) {
    const auto found = context.icons.buttons.find(key);
    return found == context.icons.buttons.end() ? QImage() : found->second;
  };
  QToolButton* files =
      ChooserButton(chooser, picture("InFiles"), UiText(language, "Menu", "Select Input File"), 30);
  QToolButton* folder = ChooserButton(chooser, picture("InFolder"),
                                      UiText(language, "Menu", "Select Input Folder"), 160);
  enum class Choice { None, Files, Folder } choice = Choice::None;
  QObject::connect(files, &QToolButton::clicked, &chooser, [&] {
    choice = Choice::Files;
    chooser.accept();
  });
  QObject::connect(folder, &QToolButton::clicked, &chooser, [&] {
    choice = Choice::Folder;
    chooser.accept();
  });
  chooser.move(window.frameGeometry().center() - chooser.rect().center());
  files->setFocus();
  chooser.exec();  // Escape and the close box end it with no choice
  if (choice == Choice::Files) SelectInputFiles(window);
  if (choice == Choice::Folder) SelectInputFolder(window);
}

}  // namespace pictorix
