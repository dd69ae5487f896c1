// The main window: the input list, the output folder and format choosers, the Convert button,
// menus, toolbar and status bar. Controls sit at computed positions (ResizeMainWindow), not in
// layouts, because where they stand at each size is part of the window's behaviour.
//
// The window is the input list's observer: rows added by an import thread are queued and
// reach the widgets on the GUI thread.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "batch/progress_share.h"
#include "input/input_list.h"
#include "ui/main/commands.h"
#include "ui/main/stoppable_dialog.h"
#include "ui/main/window_context.h"

class QComboBox;
class QIcon;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace pictorix {

// What the preferences window asks the main window to rebuild after its settings were taken.
enum class RebuildRequest { None = 0, Theme = 1, IconSize = 2 };

// Page numbers the preferences window opens on.
inline constexpr int kPreferencesGeneralPage = 0;
inline constexpr int kPreferencesOutputPage = 3;

// Fills a format drop-down with the non-empty entries of `offered` (at most the first 128) in
// upper case, each with `icon` and its entry index as item data, and selects the entry named
// `selectedExtension` (the first when none is). Output formats may carry their descriptions.
void FillFormatBox(QComboBox* box, const std::vector<std::string>& offered,
                   const std::string& selectedExtension, const QIcon& icon, bool withDescriptions);

class MainWindow : public QMainWindow, public InputListObserver {
  Q_OBJECT

 public:
  // OpenMainWindow: builds the window at the stored geometry.
  explicit MainWindow(WindowContext& context);
  ~MainWindow() override;

  // The start-up sequence that follows the window's creation; shows the window.
  void StartMainWindow();
  void ResizeMainWindow();
  void NewList();
  void RebuildMainWindow();
  void RefreshMainImages();
  // Fills a format drop-down with the offered output formats; the main window's box carries
  // the descriptions, the preferences window's does not.
  void FillOutputFormatBox(QComboBox* box, bool withDescriptions);
  void RunCommand(Command command);

  // Files and folders in the order given, as a drop brings them: folders are imported with
  // their subfolders (on a worker thread, behind a progress window, one after the other), files
  // offered to the input list. Returns at once: the paths are taken in turns of the event loop,
  // and while a run or a window of ours is open they wait until it has closed.
  void HandleDroppedFiles(const std::vector<std::string>& paths);
  // True while paths handed to HandleDroppedFiles are still to be taken.
  bool OpeningPaths() const { return !pendingPaths_.empty(); }

  // Imports context.state.importBaseFolder behind the progress window and returns; `then` runs
  // once the window has closed. The caller resets the share's total first.
  void ImportFolderWithProgress(std::function<void()> then = {});
  // Imports the list file named by context.state.inputPath the same way.
  void ImportListWithProgress();

  // Runs an import or export worker behind the small progress window. The keys name the
  // window's title, the break question and the two end texts of the status bar (group "Msg";
  // the complete one takes the share's total).
  struct WorkTexts {
    const char* title;     // group "Dialog"
    const char* question;  // group "Msg"
    const char* complete;
    const char* stopped;
  };
  void RunWorkWithProgress(const WorkTexts& texts, int maximum, std::function<void()> work,
                           std::function<void()> then = {});

  // Shows the progress window of work that runs beside the window, and returns. Until it closes
  // the main window takes no input (its close box asks the window's stop question instead), and
  // the progress window keeps the keyboard focus. When it has closed, `then` runs, unless the
  // main window was closed during the work: it closes now.
  void ShowWorkWindow(StoppableDialog* work, std::function<void()> then = {});
  // The progress window on screen, if any.
  StoppableDialog* WorkWindow() const { return workWindow_; }

  // Refills the output folder box from the recent output folders, selecting the current output
  // folder; without recent folders it holds one empty entry.
  void RefillOutputFolderBox();

  // Writes the window's geometry into the settings as shutdown keeps it.
  void StoreGeometry(Settings& settings) const;

  void SetStatusText(const QString& text);
  QString StatusText() const;

  WindowContext& Context() { return context_; }
  const WindowContext& Context() const { return context_; }
  ProgressShare& Progress() { return progress_; }
  RebuildRequest rebuildRequest = RebuildRequest::None;
  int preferencesStartPage = kPreferencesGeneralPage;
  // True while an import, export or conversion runs behind its progress window.
  bool busy = false;
  // Set when the window was closed during a run and the user chose to stop it.
  bool closeAfterWork = false;

  // The controls, for the command handlers of the other windows and for tests.
  QTreeWidget* FileList() const { return fileList_; }
  QComboBox* OutputFolderBox() const { return outputFolderBox_; }
  QComboBox* OutputFormatBox() const { return outputFormatBox_; }
  QToolButton* OutputFolderButton() const { return outputFolderButton_; }
  QToolButton* FormatOptionsButton() const { return formatOptionsButton_; }
  QPushButton* ConvertButton() const { return convertButton_; }
  QLabel* OutputFolderLabel() const { return outputFolderLabel_; }
  QLabel* OutputFormatLabel() const { return outputFormatLabel_; }
  QWidget* ContentPanel() const { return contentPanel_; }
  QToolBar* MainToolbar() const { return mainToolbar_; }
  QMenu* ContextMenu() const { return contextMenu_; }

  // The settings were confirmed in the preferences window: what shows their effect redraws.
  Q_SIGNAL void SettingsConfirmed();

  // InputListObserver; callable from any thread.
  void RowAdded(const std::string& path) override;
  std::string OutputFolderText() override;
  void ShowOutputFolders(const OutputFolderChoices& choices) override;

  // What a run starting now writes to: the output folder as the box shows it, with blanks
  // trimmed from both ends, and the extension of the chosen output format (the first offered
  // when none is chosen; empty when none is offered).
  std::string ChosenOutputFolder() const;
  std::string ChosenOutputExtension() const;

  // The paths of the file list's rows, in display order.
  std::vector<std::string> RowPaths() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildMainToolbar();
  void BuildPanelButtons();
  QToolButton* MakePanelButton(Command command);
  void InstallListShortcuts();
  void FlushRows();
  void ContinueOpening();
  void SetInputEnabled(bool enabled);
  void ShowFolderChoices(const OutputFolderChoices& choices);
  void OutputFolderChosen();
  void OutputFormatChosen();
  void CopySelectedPaths();
  void SelectAllRows();
  void DeleteSelectedRows();
  QString Caption(const CommandInfo& info) const;

  WindowContext& context_;
  ProgressShare progress_;

  QWidget* contentPanel_ = nullptr;
  QTreeWidget* fileList_ = nullptr;
  QLabel* outputFolderLabel_ = nullptr;
  QComboBox* outputFolderBox_ = nullptr;
  QToolButton* outputFolderButton_ = nullptr;
  QLabel* outputFormatLabel_ = nullptr;
  QComboBox* outputFormatBox_ = nullptr;
  QToolButton* formatOptionsButton_ = nullptr;
  QPushButton* convertButton_ = nullptr;
  QToolBar* mainToolbar_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  QLabel* statusField_ = nullptr;
  std::vector<QShortcut*> listShortcuts_;
  QPointer<StoppableDialog> workWindow_;

  // Paths handed to HandleDroppedFiles, batch by batch, with the next one to take.
  struct PendingPaths {
    std::vector<std::string> paths;
    size_t next = 0;
  };
  std::deque<PendingPaths> pendingPaths_;
  QTimer* openingRetry_ = nullptr;
  static constexpr int kOpeningTurnMs = 30;

  // Layout state of the resize computation.
  int menuHeight_ = 0;
  int toolbarHeight_ = 0;
  int statusHeight_ = 0;
  static constexpr int kPanelOffset = 0;

  // Shared with import threads.
  std::mutex observerMutex_;
  std::vector<std::string> pendingRows_;
  bool flushQueued_ = false;
  std::string outputFolderText_;
};

}  // namespace pictorix
