// The window as assistive tools (screen readers, voice control, UI automation) meet it: what
// its controls are called, and that a press that opens a window answers at once.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "preferences_fixture.h"
#include "ui/main/about_box.h"
#include "ui/main/converter_search.h"

namespace pictorix {
namespace {

using testing::PreferencesTest;
using testing::WindowTest;

QString AccessibleName(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  return face != nullptr ? face->text(QAccessible::Name) : QStringLiteral("<none>");
}

TEST_F(PreferencesTest, ControlsAreNamedByTheirCaptions) {
  MainWindow& w = Open();
  const std::pair<QWidget*, QString> controls[] = {
      {w.FileList(), "Filename"},
      {w.OutputFolderBox(), "Output Folder:"},
      {w.OutputFormatBox(), "Output Format:"},
      {w.OutputFolderButton(), "Select Output Folder..."},
      {w.FormatOptionsButton(), "Options..."},
      {w.ConvertButton(), "Convert"},
  };
  for (const auto& [control, caption] : controls) EXPECT_EQ(AccessibleName(control), caption);
  // A drop-down's entry is its value, not its name.
  QAccessibleInterface* format = QAccessible::queryAccessibleInterface(w.OutputFormatBox());
  EXPECT_EQ(format->text(QAccessible::Value), "JPG (JPEG File Format)");
  EXPECT_EQ(format->childCount(), 1);  // the list of entries, as Qt's own drop-down has
  for (QAction* action : w.MainToolbar()->actions()) {
    if (action->isSeparator()) continue;
    EXPECT_EQ(AccessibleName(w.MainToolbar()->widgetForAction(action)), action->toolTip());
  }

  // Every control of every preferences row carries the row's caption.
  PreferencesWindow& p = OpenPreferences();
  int named = 0;
  for (const auto& row : p.Rows()) {
    for (QWidget* control : row->Controls()) {
      EXPECT_EQ(AccessibleName(control), row->Caption()->text())
          << row->Entry().group << "/" << row->Entry().key;
      ++named;
    }
  }
  EXPECT_GT(named, 100);
}

TEST_F(PreferencesTest, TheStatusBarSaysWhatItShows) {
  MainWindow& w = Open();
  for (const QString& text : {QString("Ready"), QString("Conversion complete")}) {
    w.SetStatusText(text);
    EXPECT_EQ(AccessibleName(w.statusBar()), text);
    ASSERT_EQ(w.statusBar()->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(AccessibleName(w.statusBar()->findChildren<QLabel*>().front()), text);
  }
}

// Presses a control or menu item the way the accessibility bridge does, and returns how long
// the press took to come back. A press that waited for the window it opened would only come
// back when the watchdog closed that window.
qint64 PressAsAssistiveToolsDo(QAccessibleInterface* target) {
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (QWidget* front = QApplication::activeModalWidget()) front->close();
  });
  watchdog.start(3000);
  QElapsedTimer clock;
  clock.start();
  target->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return clock.elapsed();
}

QAccessibleInterface* MenuItem(MainWindow& w, Command command) {
  for (QAction* title : w.menuBar()->actions()) {
    const QList<QAction*> items = title->menu()->actions();
    for (qsizetype i = 0; i < items.size(); ++i) {
      if (!items[i]->isSeparator() && items[i]->data().toInt() == static_cast<int>(command)) {
        return QAccessible::queryAccessibleInterface(title->menu())->child(static_cast<int>(i));
      }
    }
  }
  return nullptr;
}

QWidget* ToolbarButton(MainWindow& w, Command command) {
  for (QAction* action : w.MainToolbar()->actions()) {
    if (!action->isSeparator() && action->data().toInt() == static_cast<int>(command)) {
      return w.MainToolbar()->widgetForAction(action);
    }
  }
  return nullptr;
}

// The real windows and boxes open here: nothing answers in a person's place.
TEST_F(WindowTest, EveryPressThatOpensAWindowAnswersAtOnce) {
  MainWindow& w = Open();
  const auto item = [&w](Command command) {
    return [&w, command] { return MenuItem(w, command); };
  };
  const auto control = [](QWidget* widget) {
    return [widget] { return QAccessible::queryAccessibleInterface(widget); };
  };
  const auto is = [](auto* typed) { return typed != nullptr; };
  const struct {
    const char* name;
    std::function<QAccessibleInterface*()> target;
    std::function<bool(QWidget*)> opened;
  } presses[] = {
      {"Add Input Files...", item(Command::SelectInputFiles),
       [](QWidget* front) { return front->windowTitle() == "Add Input Files..."; }},
      {"Select Output Folder...", item(Command::SelectOutputFolder),
       [&](QWidget* front) { return is(qobject_cast<QFileDialog*>(front)); }},
      {"Options... button", control(w.FormatOptionsButton()),
       [&](QWidget* front) { return is(qobject_cast<PreferencesWindow*>(front)); }},
      {"Import Files...", item(Command::ImportInputFiles),
       [&](QWidget* front) { return is(qobject_cast<QFileDialog*>(front)); }},
      {"Export Files... (empty list)", item(Command::ExportInputFiles),
       [&](QWidget* front) { return is(qobject_cast<QMessageBox*>(front)); }},
      {"Convert (empty list)", item(Command::Convert),
       [&](QWidget* front) { return is(qobject_cast<QMessageBox*>(front)); }},
      {"Convert button (empty list)", control(w.ConvertButton()),
       [&](QWidget* front) { return is(qobject_cast<QMessageBox*>(front)); }},
      {"Find a File Converter...", item(Command::CustomConverter),
       [&](QWidget* front) { return is(dynamic_cast<ConverterSearchWindow*>(front)); }},
      {"Preferences...", item(Command::Preferences),
       [&](QWidget* front) { return is(qobject_cast<PreferencesWindow*>(front)); }},
      {"Preferences toolbar button", control(ToolbarButton(w, Command::Preferences)),
       [&](QWidget* front) { return is(qobject_cast<PreferencesWindow*>(front)); }},
      {"About...", item(Command::About),
       [&](QWidget* front) { return is(dynamic_cast<AboutBox*>(front)); }},
  };
  for (const auto& press : presses) {
    SCOPED_TRACE(press.name);
    QAccessibleInterface* target = press.target();
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->actionInterface(), nullptr);
    EXPECT_LT(PressAsAssistiveToolsDo(target), 1000);
    // A push button clicks a moment after its press: the window may come just after.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 1000));
    QWidget* front = QApplication::activeModalWidget();
    EXPECT_TRUE(press.opened(front))
        << front->metaObject()->className() << " " << front->windowTitle().toStdString();
    front->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
  }
}

}  // namespace
}  // namespace pictorix
