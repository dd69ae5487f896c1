/*
 * Tests the main window's layout, menus, toolbar, keyboard shortcuts on the file list, its context
 * menu, drag-and-drop import, and rebuilding after theme or icon-size changes. Each test opens the
 * window through the WindowTest fixture, which provides the temporary folder and the inputs,
 * state, settings and icons the window works on. Rows are added either through AddInputFile with
 * those records or directly through RowAdded. Imports started by a drop run in the background, so
 * that test waits for `OpeningPaths()` and `busy` to clear before checking rows.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <fstream>
#include <set>

#include "window_fixture.h"

namespace pictorix {
namespace {

using testing::WindowTest;

// Writes a placeholder body. The drop test depends only on the files existing and on their
// extensions.
void Touch(const std::string& path) { std::ofstream(path) << "not really a TIFF"; }

TEST_F(WindowTest, ControlsStandWhereTheLayoutPutsThemAtAnySize) {
  MainWindow& w = Open();
  // The first size equals the window's minimum, checked after the loop, so both the smallest and a
  // larger size are covered.
  for (const QSize size : {QSize(510, 330), QSize(800, 600)}) {
    w.resize(size);
    QApplication::processEvents();
    const int W = w.width();
    // The panel fills the room between toolbar and status bar: that room is B.
    const int B = w.ContentPanel()->height();
    struct Row {
      QWidget* control;
      QRect place;
    };
    // At a width of 510, the list and boxes are 510-130=380 wide and end at x 390. The small
    // buttons start at 510-114=396, and Convert spans x 400 to 500, leaving a 10-pixel margin on
    // the right.
    const Row rows[] = {
        {w.FileList(), QRect(10, 10, W - 130, B - 109)},
        {w.OutputFolderLabel(), QRect(10, B - 94, 380, 20)},
        {w.OutputFolderBox(), QRect(10, B - 79, W - 130, 21)},
        {w.OutputFolderButton(), QRect(W - 114, B - 80, 24, 24)},
        {w.OutputFormatLabel(), QRect(10, B - 54, 380, 20)},
        {w.OutputFormatBox(), QRect(10, B - 39, W - 130, 21)},
        {w.FormatOptionsButton(), QRect(W - 114, B - 40, 24, 24)},
        {w.ConvertButton(), QRect(W - 110, 10, 100, 100)},
    };
    for (const Row& row : rows) {
      EXPECT_EQ(row.control->geometry(), row.place) << size.width() << " " << row.control;
    }
    // The first column is kept 30 pixels narrower than the list at every size.
    EXPECT_EQ(w.FileList()->columnWidth(0), w.FileList()->width() - 30);
  }
  EXPECT_EQ(w.minimumSize(), QSize(510, 330));
}

TEST_F(WindowTest, MenusCarryTheirItemsShortcutsAndIcons) {
  MainWindow& w = Open();
  const std::vector<std::pair<QString, QStringList>> expected = {
      {"File",
       {"New\tCtrl+N", "-", "Add Input Files...", "Select Output Folder...", "-", "Import Files...",
        "Export Files...", "-", "Exit\tAlt+X"}},
      {"Edit", {"Copy\tCtrl+C", "Delete\tCtrl+Del", "-", "Select All\tCtrl+A"}},
      {"Converter",
       {"Convert\tF5", "Preview...\tF6", "-", "Find a File Converter...", "-", "Preferences..."}},
      {"Help",
       {"User Manual...\tF1", "-", "Send Feedback", "Visit the Program's Homepage",
        "Check For a New Version", "-", "About..."}},
  };
  // Each title and item carries an Alt+letter mnemonic of its own in its menu; without the
  // mnemonic marks the captions read as given.
  const auto shown = [](const QAction* action) { return QString(action->text()).remove('&'); };
  // Menus are matched by position, so reordering them fails the title checks.
  const QList<QAction*> titles = w.menuBar()->actions();
  ASSERT_EQ(titles.size(), static_cast<qsizetype>(expected.size()));
  QStringList titleKeys;
  for (size_t m = 0; m < expected.size(); ++m) {
    EXPECT_EQ(shown(titles[m]), expected[m].first);
    // QKeySequence::mnemonic turns "&File" into "Alt+F". Titles are collected and compared below,
    // while item keys only need to be unique within their own menu.
    titleKeys << QKeySequence::mnemonic(titles[m]->text()).toString();
    QStringList items;
    QSet<QString> itemKeys;
    for (QAction* action : titles[m]->menu()->actions()) {
      items << (action->isSeparator() ? "-" : shown(action));
      // Separators carry no icon or mnemonic, so they are recorded as "-" and skipped.
      if (action->isSeparator()) continue;
      EXPECT_FALSE(action->icon().isNull()) << action->text();
      const QString key = QKeySequence::mnemonic(action->text()).toString();
      EXPECT_FALSE(key.isEmpty()) << action->text();
      EXPECT_FALSE(itemKeys.contains(key)) << action->text();
      itemKeys.insert(key);
    }
    EXPECT_EQ(items, expected[m].second);
  }
  EXPECT_EQ(titleKeys, (QStringList{"Alt+F", "Alt+E", "Alt+C", "Alt+H"}));
  // The toolbar: ten buttons with icons at the "UI Size" pixels, each with its tooltip.
  QStringList tips;
  for (QAction* action : w.MainToolbar()->actions()) {
    // Separators are skipped so that only the ten buttons are counted, in toolbar order.
    if (action->isSeparator()) continue;
    tips << action->toolTip();
    EXPECT_FALSE(action->icon().isNull());
  }
  EXPECT_EQ(tips.size(), 10);
  EXPECT_TRUE(tips.contains("Preview..."));
  EXPECT_EQ(tips.front(), "New");
  EXPECT_EQ(tips.back(), "Check For a New Version");
  // The icon size comes from IconPixels of the UI Size setting; the rebuild test shows that a
  // setting of 4 gives 64 pixels.
  EXPECT_EQ(w.MainToolbar()->iconSize(),
            QSize(IconPixels(settings.uiSize), IconPixels(settings.uiSize)));
  EXPECT_EQ(w.OutputFormatBox()->currentText(), "JPG (JPEG File Format)");
}

TEST_F(WindowTest, ListShortcutsActOnlyOnTheFocusedListAfterItsFirstEvent) {
  MainWindow& w = Open();
  for (const char* path : {"/in/a.tif", "/in/b.tif", "/in/c.tif"}) {
    AddInputFile({inputs, state, settings, &w}, path);
  }
  QTreeWidget* list = w.FileList();

  w.OutputFolderBox()->setFocus();
  // With the focus in the folder box, Ctrl+A must not select rows.
  QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(list->selectedItems().isEmpty());

  // The click is the list's first event. Per the test name, only after it do the shortcuts act on
  // the list.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  list->setFocus();
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list->selectedItems().size(), 3);

  // Seeding the clipboard means unchanged text proves that Ctrl+C in the folder box copied no
  // rows.
  QApplication::clipboard()->setText("untouched");
  w.OutputFolderBox()->setFocus();
  QTest::keyClick(w.OutputFolderBox(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "untouched");

  list->setFocus();
  list->topLevelItem(1)->setSelected(false);
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  // Copy joins the selected rows' paths in list order with CRLF and no trailing separator.
  EXPECT_EQ(QApplication::clipboard()->text(), "/in/a.tif\r\n/in/c.tif");

  // Ctrl+Del removes the selected rows from both the list and `inputs`, leaving only b.
  QTest::keyClick(list, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(w.RowPaths(), std::vector<std::string>{"/in/b.tif"});
  EXPECT_EQ(inputs.Size(), 1u);

  // The plain Delete key removes rows too, but only from the list.
  AddInputFile({inputs, state, settings, &w}, "/in/d.tif");
  w.OutputFolderBox()->setFocus();
  // Delete in the folder box edits the box, so `inputs` keeps both entries.
  QTest::keyClick(w.OutputFolderBox(), Qt::Key_Delete);
  EXPECT_EQ(inputs.Size(), 2u);
  list->setFocus();
  list->clearSelection();
  // Row 1 is d.tif, because b stayed at row 0.
  list->topLevelItem(1)->setSelected(true);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(w.RowPaths(), std::vector<std::string>{"/in/b.tif"});
  EXPECT_EQ(inputs.Size(), 1u);
}

TEST_F(WindowTest, ContextMenuOpensOnlyOverASelectedRow) {
  MainWindow& w = Open();
  w.RowAdded("/in/a.tif");
  QWidget* viewport = w.FileList()->viewport();
  auto rightClick = [&] {
    // The event's position is in viewport coordinates over the first row, and it is sent directly,
    // so no real mouse is needed.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &event);
  };
  rightClick();
  EXPECT_FALSE(w.ContextMenu()->isVisible());
  w.FileList()->topLevelItem(0)->setSelected(true);
  rightClick();
  EXPECT_TRUE(w.ContextMenu()->isVisible());
  // Hiding the menu keeps it from staying open past the test.
  w.ContextMenu()->hide();
}

TEST_F(WindowTest, DroppedFilesAndFoldersJoinTheListInOrder) {
  MainWindow& w = Open();
  Touch(dir.File("one.tif"));
  Touch(dir.File("two.tiff"));
  std::filesystem::create_directories(dir.File("scans/deeper"));
  Touch(dir.File("scans/x.tif"));
  Touch(dir.File("scans/notes.txt"));
  Touch(dir.File("scans/deeper/y.TIF"));
  Touch(dir.File("scans/deeper/z.tif"));

  QMimeData data;
  // Files are dropped in the order two, one, folder. The files keep that order, while the folder's
  // contents are compared as a set below.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.File("two.tiff"))),
                QUrl::fromLocalFile(QString::fromStdString(dir.File("one.tif"))),
                QUrl::fromLocalFile(QString::fromStdString(dir.File("scans")))});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &drop);
  // Waits for both the opening of the dropped paths and the background import to finish.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.OpeningPaths() && !w.busy; }));

  const std::vector<std::string> rows = w.RowPaths();
  // Two dropped files plus three images from the folder. notes.txt is left out, while the
  // upper-case .TIF is kept.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], dir.File("two.tiff"));
  EXPECT_EQ(rows[1], dir.File("one.tif"));
  const std::set<std::string> imported(rows.begin() + 2, rows.end());
  EXPECT_EQ(imported,
            (std::set<std::string>{dir.File("scans/x.tif"), dir.File("scans/deeper/y.TIF"),
                                   dir.File("scans/deeper/z.tif")}));
  // The count is 3, not 5, so the status reports only the files added from the folder.
  EXPECT_EQ(w.StatusText(), "Import complete, new files added: 3");
  // The subfolder is relative to the dropped folder and ends with a slash.
  EXPECT_EQ(inputs.Find(dir.File("scans/deeper/z.tif"))->subfolder, "deeper/");
  // The first file proposed its folder as the output folder.
  EXPECT_EQ(w.OutputFolderBox()->currentText().toStdString(), dir.Path());
  EXPECT_EQ(state.outputFolder, dir.Path());
  EXPECT_FALSE(w.busy);
}

TEST_F(WindowTest, ThemeAndIconSizeChangesRebuildWhatTheyConcern) {
  MainWindow& w = Open();
  const QToolBar* before = w.MainToolbar();

  settings.uiSize = 4;
  w.rebuildRequest = RebuildRequest::IconSize;
  w.RebuildMainWindow();
  EXPECT_EQ(w.MainToolbar()->iconSize(), QSize(64, 64));
  // The toolbar object is replaced, not resized in place.
  EXPECT_NE(w.MainToolbar(), before);
  // The rebuild clears its request once done.
  EXPECT_EQ(w.rebuildRequest, RebuildRequest::None);
  EXPECT_EQ(icons.menu["New"].size(), QSize(16, 16));  // menus keep their size

  const QImage oldNew = icons.menu["New"];
  settings.uiTheme = "contrast";
  w.rebuildRequest = RebuildRequest::Theme;
  w.RebuildMainWindow();
  // A theme change reloads the menu icons.
  EXPECT_NE(icons.menu["New"], oldNew);
  const QAction* newItem = w.menuBar()->actions().front()->menu()->actions().front();
  // Both images are converted to ARGB32, so the comparison looks at pixels rather than at how each
  // image is stored.
  EXPECT_EQ(newItem->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
            icons.menu["New"].convertToFormat(QImage::Format_ARGB32));
  EXPECT_EQ(w.rebuildRequest, RebuildRequest::None);
}

}  // namespace
}  // namespace pictorix
