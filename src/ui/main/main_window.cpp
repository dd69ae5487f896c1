/*
 * Builds and runs the main window: menus, toolbar, the file list, the output folder and format
 * drop-downs, the convert button and the status field, laid out again from the window size on
 * every resize. It also serves as the input list's observer. Import workers may call RowAdded and
 * ShowOutputFolders from other threads, so added rows and the proposed folder text pass through
 * fields guarded by observerMutex_. They reach the widgets on the GUI thread, either directly or
 * by a queued call. While a progress window runs, busy is set, input is disabled and a close
 * request goes through that window.
 */
#include "ui/main/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "i18n/text_format.h"
#include "settings/format_catalogue.h"
#include "ui/main/accessible_names.h"
#include "ui/main/icon_keys.h"
#include "ui/main/stoppable_dialog.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_commands.h"

namespace pictorix {

namespace {

// Design positions of a 510 x 330 window; ResizeMainWindow replaces them at once.
constexpr int kDesignListBottom = 100;

// Widgets may only be touched on their own thread. Callers queue the work when this is false.
bool OnGuiThread(const QObject* object) { return QThread::currentThread() == object->thread(); }

}  // namespace

// Widgets get design geometry here, and ResizeMainWindow moves them to their real places. The
// saved position and size come from the settings; Qt raises a saved size below the 510 x 330
// minimum to that minimum.
MainWindow::MainWindow(WindowContext& context) : context_(context) {
  InstallAccessibleDropDowns();
  const Settings& settings = context_.settings;
  setWindowTitle(QString::fromStdString(TitleWithVersion(ProductTitle, ProgramVersion)));
  setMinimumSize(510, 330);
  move(settings.x, settings.y);
  resize(settings.width, settings.height);
  setAcceptDrops(true);

  BuildMenus();
  BuildMainToolbar();

  // The field has no name of its own: a screen reader reads its text, and hears it change.
  statusField_ = new QLabel(this);
  statusBar()->addWidget(statusField_, 1);
  statusBar()->setSizeGripEnabled(true);
  // The status bar height is taken once from its size hint, and ResizeMainWindow subtracts it from
  // the window height.
  statusHeight_ = statusBar()->sizeHint().height();

  contentPanel_ = new QWidget(this);
  setCentralWidget(contentPanel_);

  fileList_ = new QTreeWidget(contentPanel_);
  fileList_->setGeometry(10, 10, 380, kDesignListBottom);
  fileList_->setColumnCount(1);
  fileList_->setHeaderLabels({UiText(context_.language, "General", "Filename")});
  fileList_->header()->setStretchLastSection(false);
  fileList_->setColumnWidth(0, 290);
  fileList_->setRootIsDecorated(false);
  fileList_->setUniformRowHeights(true);
  fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fileList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The menu comes after the click has selected the row under the mouse, as in any list.
  fileList_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(fileList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    InstallListShortcuts();
    // With no row selected, no menu appears.
    if (!fileList_->selectedItems().isEmpty()) {
      contextMenu_->popup(fileList_->viewport()->mapToGlobal(at));
    }
  });
  fileList_->setAccessibleName(UiText(context_.language, "General", "Filename"));
  // Keys go to the list and mouse events to its viewport, so the filter watches both; see
  // eventFilter.
  fileList_->installEventFilter(this);
  fileList_->viewport()->installEventFilter(this);

  outputFolderLabel_ =
      new QLabel(UiText(context_.language, "General", "Output Folder"), contentPanel_);
  outputFolderLabel_->setGeometry(10, 115, 380, 20);
  outputFolderBox_ = new QComboBox(contentPanel_);
  outputFolderBox_->setGeometry(10, 130, 380, 21);
  // Not editable: the folder can only be one of the entries placed in the box.
  outputFolderBox_->setEditable(false);
  outputFolderBox_->setAccessibleName(outputFolderLabel_->text());
  outputFolderLabel_->setBuddy(outputFolderBox_);
  // Choosing an entry stores it as the output folder. Code that refills the box blocks signals, so
  // a refill does not run this.
  connect(outputFolderBox_, &QComboBox::currentIndexChanged, this, &MainWindow::OutputFolderChosen);

  BuildPanelButtons();

  outputFormatLabel_ =
      new QLabel(UiText(context_.language, "General", "Output Format"), contentPanel_);
  outputFormatLabel_->setGeometry(10, 155, 380, 20);
  outputFormatBox_ = new QComboBox(contentPanel_);
  outputFormatBox_->setGeometry(10, 170, 380, 21);
  outputFormatBox_->setAccessibleName(outputFormatLabel_->text());
  outputFormatLabel_->setBuddy(outputFormatBox_);
  connect(outputFormatBox_, &QComboBox::currentIndexChanged, this, &MainWindow::OutputFormatChosen);

  convertButton_ = new QPushButton(contentPanel_);
  convertButton_->setGeometry(400, 10, 100, 100);
  convertButton_->setIconSize(QSize(72, 72));
  convertButton_->setToolTip(UiText(context_.language, "Menu", "Convert"));
  convertButton_->setAccessibleName(convertButton_->toolTip());
  connect(convertButton_, &QPushButton::clicked, this, [this] { RunCommand(Command::Convert); });

  // The window-wide shortcuts; the list's three come with its first event.
  for (Command command :
       {Command::New, Command::Exit, Command::Convert, Command::Preview, Command::Manual}) {
    // Each shortcut is a child of the window, so it works wherever the focus is inside the window.
    auto* shortcut = new QShortcut(QKeySequence(InfoOf(command).shortcut), this);
    connect(shortcut, &QShortcut::activated, this, [this, command] { RunCommand(command); });
  }
  RefreshMainImages();

  // ContinueOpening restarts this 200 ms single-shot timer while a run or a modal window holds
  // pending paths back, so they are tried again until that ends.
  openingRetry_ = new QTimer(this);
  openingRetry_->setSingleShot(true);
  openingRetry_->setInterval(200);
  connect(openingRetry_, &QTimer::timeout, this, &MainWindow::ContinueOpening);
}

MainWindow::~MainWindow() = default;

void MainWindow::StartMainWindow() {
  // The maximized state is set before show(), so the window opens maximized and the saved normal
  // geometry stays underneath.
  if (context_.settings.isMaximized) setWindowState(windowState() | Qt::WindowMaximized);
  FillOutputFormatBox(outputFormatBox_, /*withDescriptions=*/true);
  NewList();
  show();
  ResizeMainWindow();
  // Asked once the window is on screen; the screenshot mode must never show a question.
  if (!context_.screenshotMode) {
    // A zero-delay timer defers the check until the event loop runs after show(), so any question
    // appears over a painted window.
    QTimer::singleShot(0, this, [this] { ScheduledUpdateCheck(*this); });
  }
}

void MainWindow::FillOutputFormatBox(QComboBox* box, bool withDescriptions) {
  FillFormatBox(box, OfferedOutputFormats(), context_.settings.outputFormat,
                IconSets::Icon(context_.icons.menu, "New"), withDescriptions);
}

// Signals are blocked, so OutputFormatChosen does not fire for the clear or for each add. Each
// item's data is its index in offered, not its row, because empty extensions are skipped: {"png",
// "", "jpg"} gives rows PNG and JPG with data 0 and 2. Only the first 128 entries are looked at.
// An extension that is not offered leaves the first row selected, and an empty box selects nothing
// (-1).
void FillFormatBox(QComboBox* box, const std::vector<std::string>& offered,
                   const std::string& selectedExtension, const QIcon& icon, bool withDescriptions) {
  const QSignalBlocker quiet(box);
  box->clear();
  int selected = 0;
  for (size_t i = 0; i < offered.size() && i < 128; ++i) {
    const std::string& extension = offered[i];
    if (extension.empty()) continue;
    QString text = QString::fromStdString(extension).toUpper();
    if (withDescriptions) {
      const OutputFormatEntry* entry = FindOutputFormat(extension);
      // A format missing from the catalogue still gets parentheses, empty ones, as in "XYZ ()".
      const std::string_view description = entry != nullptr ? entry->description : "";
      text += " (" + QString::fromUtf8(description.data(), description.size()) + ")";
    }
    if (extension == selectedExtension) selected = box->count();
    box->addItem(icon, text, static_cast<int>(i));
  }
  box->setCurrentIndex(box->count() > 0 ? selected : -1);
}

// b is the client height: the window height minus the menu, toolbar and status heights. Example: a
// 510 x 330 window with heights 20, 40 and 20 gives b = 250. The list is then 380 x 141, the
// folder box sits at y 171, the format box at y 211, and the convert button at x 400.
void MainWindow::ResizeMainWindow() {
  const int w = width();
  const int b = height() - menuHeight_ - toolbarHeight_ - statusHeight_;
  // The panel itself is placed by the main window between toolbar and status bar.
  fileList_->resize(w - 130, b - 109);
  fileList_->setColumnWidth(0, w - 160);
  outputFolderLabel_->move(outputFolderLabel_->x(), b - 94);
  outputFolderBox_->setGeometry(outputFolderBox_->x(), b - 79, w - 130, outputFolderBox_->height());
  outputFolderButton_->setGeometry(w - 114, b - 80, 24, 24);
  outputFormatLabel_->move(outputFormatLabel_->x(), b - 54);
  outputFormatBox_->setGeometry(outputFormatBox_->x(), b - 39, w - 130, outputFormatBox_->height());
  formatOptionsButton_->setGeometry(w - 114, b - 40, 24, 24);
  convertButton_->move(w - 110, convertButton_->y());
  update();
}

void MainWindow::NewList() {
  // The folder box is refilled before the state is reset, and its selection is cleared further
  // down.
  RefillOutputFolderBox();
  ResetWorkState(context_.state, context_.inputs);
  rebuildRequest = RebuildRequest::None;
  preferencesStartPage = kPreferencesGeneralPage;
  {
    // Rows a worker queued but that were not yet flushed are dropped under the lock, so none
    // reappear in the cleared list.
    std::lock_guard guard(observerMutex_);
    pendingRows_.clear();
  }
  fileList_->clear();
  // No folder is preselected. If this changes the index, OutputFolderChosen stores the empty text
  // as the output folder.
  outputFolderBox_->setCurrentIndex(-1);
  SetStatusText(UiText(context_.language, "General", "Ready"));
  fileList_->setFocus();
}

// Carries out a rebuild request left by the preferences. An icon size change rebuilds only the
// toolbar; a theme change rebuilds menus, toolbar, panel buttons and pictures. Either way the
// request is cleared afterwards. The folder box is refilled whenever its entry count differs from
// the configured number of output folders.
void MainWindow::RebuildMainWindow() {
  if (rebuildRequest == RebuildRequest::IconSize) {
    LoadTheme(context_.settings, context_.themes, context_.themeFolders, {false, false, true},
              context_.icons);
    BuildMainToolbar();
    ResizeMainWindow();
    rebuildRequest = RebuildRequest::None;
  }
  if (rebuildRequest == RebuildRequest::Theme) {
    LoadTheme(context_.settings, context_.themes, context_.themeFolders, {true, true, true},
              context_.icons);
    BuildMenus();
    BuildMainToolbar();
    BuildPanelButtons();
    RefreshMainImages();
    ResizeMainWindow();
    rebuildRequest = RebuildRequest::None;
  }
  if (outputFolderBox_->count() != context_.settings.outFoldersNumber) RefillOutputFolderBox();
}

void MainWindow::RefreshMainImages() {
  // The convert button keeps its old picture when the theme has no "Convert" picture. The box
  // items take whatever Icon returns, which may be an empty icon.
  const auto button = context_.icons.buttons.find("Convert");
  if (button != context_.icons.buttons.end()) {
    convertButton_->setIcon(QIcon(QPixmap::fromImage(button->second)));
  }
  const QIcon folderIcon = IconSets::Icon(context_.icons.menu, "FavFolder");
  for (int i = 0; i < outputFolderBox_->count(); ++i) outputFolderBox_->setItemIcon(i, folderIcon);
  const QIcon formatIcon = IconSets::Icon(context_.icons.menu, "New");
  for (int i = 0; i < outputFormatBox_->count(); ++i) outputFormatBox_->setItemIcon(i, formatIcon);
}

void MainWindow::SetStatusText(const QString& text) {
  statusField_->setText(text);
  // The status bar as a whole says the same, for tools that read the bar rather than its field.
  statusBar()->setAccessibleName(text);
}
QString MainWindow::StatusText() const { return statusField_->text(); }

// A minimized window stores nothing, so its last normal geometry is kept. A maximized one stores
// only the flag, so the restore size survives. Only a normal window writes its size and position.
void MainWindow::StoreGeometry(Settings& settings) const {
  if (isMaximized()) {
    settings.isMaximized = 1;
  } else if (!isMinimized()) {
    settings.isMaximized = 0;
    settings.width = width();
    settings.height = height();
    settings.x = x();
    settings.y = y();
  }
}

// --- the input list's observer ---------------------------------------------------------------

void MainWindow::RowAdded(const std::string& path) {
  // May be called from any thread. The path is queued under the lock. On the GUI thread it is
  // flushed at once. Elsewhere, only the first row since the last flush queues a FlushRows call,
  // so a burst of rows from a worker costs one queued call. flushQueued_ marks that such a call is
  // pending.
  bool queue = false;
  {
    std::lock_guard guard(observerMutex_);
    pendingRows_.push_back(path);
    if (!flushQueued_) queue = flushQueued_ = true;
  }
  if (OnGuiThread(this)) {
    FlushRows();
  } else if (queue) {
    QMetaObject::invokeMethod(this, &MainWindow::FlushRows, Qt::QueuedConnection);
  }
}

void MainWindow::FlushRows() {
  std::vector<std::string> rows;
  {
    std::lock_guard guard(observerMutex_);
    // The whole pending batch is taken under the lock and the flag is cleared, so a row added
    // after this point queues a new flush. The widget is then filled outside the lock.
    rows.swap(pendingRows_);
    flushQueued_ = false;
  }
  if (rows.empty()) return;
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const std::string& path : rows) {
    items.append(new QTreeWidgetItem(QStringList{QString::fromStdString(path)}));
  }
  // All new rows are added in one call, not one call per row.
  fileList_->addTopLevelItems(items);
}

// Worker threads read this, so the text is copied out under the lock.
std::string MainWindow::OutputFolderText() {
  std::lock_guard guard(observerMutex_);
  return outputFolderText_;
}

void MainWindow::ShowOutputFolders(const OutputFolderChoices& choices) {
  {
    // The next file added must already see the proposed folder, before the box shows it.
    std::lock_guard guard(observerMutex_);
    // An index outside the items gives an empty folder text. That includes a negative selection,
    // which becomes a huge size_t.
    const auto index = static_cast<size_t>(choices.selected);
    outputFolderText_ = index < choices.items.size() ? choices.items[index] : std::string();
  }
  if (OnGuiThread(this)) {
    ShowFolderChoices(choices);
  } else {
    QMetaObject::invokeMethod(
        this, [this, choices] { ShowFolderChoices(choices); }, Qt::QueuedConnection);
  }
}

// Signals are blocked, so showing the choices does not run OutputFolderChosen. The state's output
// folder is not changed here.
void MainWindow::ShowFolderChoices(const OutputFolderChoices& choices) {
  const QSignalBlocker quiet(outputFolderBox_);
  outputFolderBox_->clear();
  const QIcon icon = IconSets::Icon(context_.icons.menu, "FavFolder");
  for (const std::string& folder : choices.items) {
    outputFolderBox_->addItem(icon, QString::fromStdString(folder));
  }
  outputFolderBox_->setCurrentIndex(choices.items.empty() ? -1 : choices.selected);
}

void MainWindow::RefillOutputFolderBox() {
  // With no recent folders, the box holds a single blank entry with nothing selected.
  if (context_.settings.recentOutFolders.empty()) {
    const QSignalBlocker quiet(outputFolderBox_);
    outputFolderBox_->clear();
    outputFolderBox_->addItem(IconSets::Icon(context_.icons.menu, "FavFolder"), QString());
    outputFolderBox_->setCurrentIndex(-1);
    return;
  }
  FillOutputFolderBox(context_.settings, context_.state, this);
}

// The GUI-thread side of the folder text. The state and the text that workers read are updated
// together, the latter under the lock.
void MainWindow::OutputFolderChosen() {
  const std::string text = outputFolderBox_->currentText().toStdString();
  context_.state.outputFolder = text;
  std::lock_guard guard(observerMutex_);
  outputFolderText_ = text;
}

void MainWindow::OutputFormatChosen() {
  const QVariant data = outputFormatBox_->currentData();
  const auto& offered = OfferedOutputFormats();
  // With no current item, the saved output format is left unchanged.
  if (!data.isValid()) return;
  const auto index = static_cast<size_t>(data.toInt());
  if (index < offered.size()) context_.settings.outputFormat = offered[index];
}

std::string MainWindow::ChosenOutputFolder() const {
  const std::string text = outputFolderBox_->currentText().toStdString();
  // Only blanks and tabs are trimmed, at both ends, and an all-blank text gives an empty folder.
  // Example: "  /out/ \t" becomes "/out/".
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string MainWindow::ChosenOutputExtension() const {
  const auto& offered = OfferedOutputFormats();
  const QVariant data = outputFormatBox_->currentData();
  // With no current item, index 0 is used, so the first offered format is the fallback. An empty
  // offered list gives "".
  const auto index = static_cast<size_t>(data.isValid() ? data.toInt() : 0);
  return index < offered.size() ? offered[index] : "";
}

std::vector<std::string> MainWindow::RowPaths() const {
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(fileList_->topLevelItemCount()));
  for (int i = 0; i < fileList_->topLevelItemCount(); ++i) {
    paths.push_back(fileList_->topLevelItem(i)->text(0).toStdString());
  }
  return paths;
}

// --- list commands ---------------------------------------------------------------------------

void MainWindow::CopySelectedPaths() {
  // Selected rows are joined in list order with CR LF, and the final line ending is trimmed.
  // Example: rows "a" and "b" give "a\r\nb\r\n", then "a\r\nb". With nothing selected, the
  // clipboard is left untouched.
  QString text;
  for (int i = 0; i < fileList_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = fileList_->topLevelItem(i);
    if (item->isSelected()) text += item->text(0) + "\r\n";
  }
  if (text.isEmpty()) return;
  while (text.endsWith('\n')) text.chop(1);
  while (text.endsWith('\r')) text.chop(1);
  QApplication::clipboard()->setText(text);
}

void MainWindow::SelectAllRows() {
  if (fileList_->topLevelItemCount() == 0) return;
  fileList_->clearSelection();
  fileList_->selectAll();
}

void MainWindow::DeleteSelectedRows() {
  // The selection flags are all read before any row is removed, so DeleteSelectedEntries and the
  // widget work on the same rows. The rows are then removed from the bottom up, so the indexes
  // still to visit stay valid. The returned index, when it is still inside the list, becomes the
  // current and selected row.
  std::vector<std::string> rows = RowPaths();
  std::vector<bool> selected(rows.size(), false);
  for (size_t i = 0; i < rows.size(); ++i) {
    selected[i] = fileList_->topLevelItem(static_cast<int>(i))->isSelected();
  }
  const std::optional<size_t> next = DeleteSelectedEntries(context_.inputs, rows, selected);
  for (int i = fileList_->topLevelItemCount() - 1; i >= 0; --i) {
    if (fileList_->topLevelItem(i)->isSelected()) delete fileList_->takeTopLevelItem(i);
  }
  if (next && *next < static_cast<size_t>(fileList_->topLevelItemCount())) {
    QTreeWidgetItem* item = fileList_->topLevelItem(static_cast<int>(*next));
    fileList_->setCurrentItem(item);
    item->setSelected(true);
  }
}

// --- events ----------------------------------------------------------------------------------

void MainWindow::resizeEvent(QResizeEvent* event) {
  // The base class handles the event first, then the widgets are laid out for the new size.
  QMainWindow::resizeEvent(event);
  ResizeMainWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // During a run the close box asks the progress window's question; on Yes the run stops after
  // the files in hand and the window closes then. After the run, while the progress window
  // still shows the result, it closes that window and then itself.
  if (busy) {
    event->ignore();
    // Busy with no progress window: the close is simply refused.
    if (!workWindow_) return;
    if (!workWindow_->WorkRunning()) {
      closeAfterWork = true;
      workWindow_->close();
      return;
    }
    workWindow_->AskToStop([this](bool yes) {
      if (!yes) return;
      closeAfterWork = true;
      // If the run has already ended when Yes arrives, the window closes now. Otherwise the
      // finished handler in ShowWorkWindow closes it, because closeAfterWork is set.
      if (!busy) close();
    });
    return;
  }
  event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A click on the main window during a run makes it the active window, and the keyboard would
  // go to controls that take no input: the progress window (or its question) takes it back, so
  // that Return still presses OK at the end.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && workWindow_) {
    // The focus change is deferred so the current activation completes first. The progress window
    // is checked again, because it may have closed in the meantime.
    QTimer::singleShot(0, workWindow_, [work = workWindow_] {
      if (!work) return;
      QWidget* front = QApplication::activeModalWidget();
      if (front == nullptr) front = work;
      front->raise();
      front->activateWindow();
    });
  }
}

// Sets busy and disables input before the progress window shows. When that window finishes,
// whatever closed it, both are undone. Then either this window's close is queued, when
// closeAfterWork is set, and then is skipped, or then runs. The close is queued so it happens
// after the finished handlers have returned.
void MainWindow::ShowWorkWindow(StoppableDialog* work, std::function<void()> then) {
  busy = true;
  workWindow_ = work;
  SetInputEnabled(false);
  work->setAttribute(Qt::WA_DeleteOnClose);
  connect(work, &QDialog::finished, this, [this, then = std::move(then)] {
    busy = false;
    workWindow_ = nullptr;
    SetInputEnabled(true);
    activateWindow();
    if (closeAfterWork) {
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      return;
    }
    if (then) then();
  });
  work->show();
  work->raise();
  work->activateWindow();
}

// The window itself stays enabled, or its close box and the progress window (its child) would
// stop answering too.
void MainWindow::SetInputEnabled(bool enabled) {
  menuBar()->setEnabled(enabled);
  mainToolbar_->setEnabled(enabled);
  contentPanel_->setEnabled(enabled);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag that carries URLs is accepted here; whether they are local files is checked at the
  // drop.
  if (event->mimeData()->hasUrls()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // URLs that are not local are dropped. A drop without any local file is left unaccepted and
    // changes nothing.
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  if (paths.empty()) return;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  HandleDroppedFiles(paths);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fileList_ || watched == fileList_->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonDblClick:
        // A left double-click opens the input file dialog. Other buttons go on to the list as
        // usual.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          InstallListShortcuts();
          RunCommand(Command::SelectInputFiles);
          return true;
        }
        break;
      case QEvent::KeyPress: {
        // The list's own key handling would copy only the current row; its keys run the
        // window's commands from the first key on.
        InstallListShortcuts();
        const auto* key = static_cast<QKeyEvent*>(event);
        // The plain Delete key removes rows too, as in any list.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
          RunCommand(Command::Delete);
          return true;
        }
        // The full key combination is compared with each command's shortcut, so a key with extra
        // modifiers does not match.
        const QKeySequence pressed(key->keyCombination());
        for (Command command : {Command::Copy, Command::Delete, Command::SelectAll}) {
          if (pressed == QKeySequence(InfoOf(command).shortcut)) {
            RunCommand(command);
            return true;
          }
        }
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::Wheel:
        InstallListShortcuts();
        break;
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::InstallListShortcuts() {
  // The shortcuts are created once; later calls return here and do nothing. They are children of
  // the window, so once made they work wherever the focus is.
  if (!listShortcuts_.empty()) return;
  for (Command command : {Command::Copy, Command::Delete, Command::SelectAll}) {
    auto* shortcut = new QShortcut(QKeySequence(InfoOf(command).shortcut), this);
    connect(shortcut, &QShortcut::activated, this, [this, command] { RunCommand(command); });
    listShortcuts_.push_back(shortcut);
  }
}

}  // namespace pictorix
