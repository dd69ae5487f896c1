// The one dispatch of the main window's command numbers.
#include <QTreeWidget>

#include "ui/main/main_window.h"
#include "ui/main/window_commands.h"

namespace pictorix {

void MainWindow::RunCommand(Command command) {
  // While work runs the window takes no commands; its shortcuts must not slip through either.
  if (busy) return;
  // Copy, Delete and Select All act on the list only while it has the keyboard focus.
  // The window's focus child counts, so that this holds while another window is in front.
  const bool listFocused = focusWidget() == fileList_;
  switch (command) {
    case Command::New:
      NewList();
      break;
    case Command::Exit:
      close();
      break;
    case Command::SelectInputFiles:
      OpenInputChooser(*this);
      break;
    case Command::SelectOutputFolder:
      SelectOutputFolderCommand(*this);
      break;
    case Command::OutputFormatOptions:
      preferencesStartPage = kPreferencesOutputPage;
      OpenPreferences(*this);
      break;
    case Command::ImportInputFiles:
      ImportListFileCommand(*this);
      break;
    case Command::ExportInputFiles:
      ExportListCommand(*this);
      break;
    case Command::Copy:
      if (listFocused) CopySelectedPaths();
      break;
    case Command::Delete:
      if (listFocused) DeleteSelectedRows();
      break;
    case Command::SelectAll:
      if (listFocused) SelectAllRows();
      break;
    case Command::Convert:
      StartConversion(*this);
      break;
    case Command::Preview:
      OpenPreview(*this);
      break;
    case Command::CustomConverter:
      OpenConverterSearch(*this);
      break;
    case Command::Preferences:
      preferencesStartPage = kPreferencesGeneralPage;
      OpenPreferences(*this);
      break;
    case Command::Manual:
      OpenUserManual(*this);
      break;
    case Command::SendFeedback:
      SendFeedback();
      break;
    case Command::VisitHomepage:
      VisitHomepage();
      break;
    case Command::CheckForNewVersion:
      CheckForUpdatesCommand(*this);
      break;
    case Command::About:
      OpenAboutWindow(*this);
      break;
  }
}

}  // namespace pictorix
