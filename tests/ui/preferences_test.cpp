// The preferences window's endings as a person meets them: what OK, Cancel and Defaults leave in
// the settings record and in config.ini, and what the main window rebuilds.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "preferences_fixture.h"
#include "settings/config_file.h"
#include "ui/main/desktop.h"
#include "ui/preferences/requesters.h"

namespace pictorix {
namespace {

using testing::FileText;
using testing::Key;
using testing::kUnbound;
using testing::PreferencesTest;
using testing::Snapshot;

TEST_F(PreferencesTest, EverySettingSurvivesOpenAndOkUnchanged) {
  // The first pass runs on the defaults and the second gives every setting another value first. A
  // row that writes back a fixed value fails in one of the two passes.
  for (const bool changed : {false, true}) {
    if (changed) GiveEverySettingAnotherValue();
    const auto before = Snapshot(settings);
    PreferencesWindow& p = OpenPreferences();
    for (const SettingDef& def : SettingsTable()) {
      // Every setting has a row unless its key is in kUnbound, and no kUnbound key has one.
      EXPECT_EQ(p.RowFor(def) == nullptr, kUnbound.count(Key(def)) == 1) << Key(def);
    }
    p.OkButton()->click();
    EXPECT_FALSE(p.isVisible());
    const auto after = Snapshot(settings);
    // OK with no edits leaves each value as loaded and writes config.ini with exactly the text
    // SettingsFileText produces.
    for (const auto& [key, value] : before) EXPECT_EQ(after.at(key), value) << key;
    EXPECT_EQ(FileText(settings.configPath), SettingsFileText(settings));
  }
  // These are values the second pass left, read back after its OK.
  EXPECT_EQ(settings.uiTheme, "contrast");
  EXPECT_EQ(settings.customTimestamp, 1700000020);
  EXPECT_EQ(settings.imageGamma, 2.5f);
}

TEST_F(PreferencesTest, SliderAndSpinFollowEachOtherWithinTheirRange) {
  // Quality 150 is clamped to 100, and x gives 1. Gamma runs in hundredths on the trackbar: 2.5 is
  // position 250 and shows 2.50, 0 is raised to 0.01, and it is stored with six decimals.
  // Brightness and contrast sit 100 positions off, so -100 is position 0 and position 150 is 50.
  // $1F is read as hex 31.
  const struct {
    const char* group;
    const char* key;
    const char* typed;  // into the spin; empty: the trackbar is moved to `track`
    const char* text;   // what the spin shows once editing ends
    int track;
    const char* stored;
  } cases[] = {
      {"Output", "JPG Quality", "150", "100", 100, "100"},
      {"Output", "JPG Quality", "x", "1", 1, "1"},
      {"Adjustment", "Image Gamma", "2.5", "2.50", 250, "2.500000"},
      {"Adjustment", "Image Gamma", "0", "0.01", 1, "0.010000"},
      {"Adjustment", "Image Brightness", "-100", "-100", 0, "-100"},
      {"Adjustment", "Image Contrast", "", "50", 150, "50"},
      {"Adjustment", "Image Gamma", "", "3.33", 333, "3.330000"},
      {"Advanced", "Out Folders Number", "$1F", "31", 31, "31"},
  };
  for (const auto& c : cases) {
    PreferencesWindow& p = OpenPreferences();
    PrefRow& row = RowOf(c.group, c.key);
    QSpinBox* spin = row.Find<QSpinBox>();
    QSlider* track = row.Find<QSlider>();
    if (*c.typed != '\0') {
      spin->selectAll();
      QTest::keyClicks(spin, c.typed);
      EXPECT_EQ(track->value(), c.track) << c.key << " " << c.typed;  // as it is typed
      // interpretText ends the editing, and only then does the clamped value replace the typed
      // text in the spin.
      spin->interpretText();
    } else {
      track->setValue(c.track);
    }
    EXPECT_EQ(spin->text(), c.text) << c.key << " " << c.typed;
    EXPECT_EQ(track->value(), c.track) << c.key << " " << c.typed;
    p.OkButton()->click();
    // The stored form is compared as SettingToText writes it, so the gamma's six decimals come
    // from there.
    EXPECT_EQ(SettingToText(settings, *FindSetting(c.group, c.key)), c.stored) << c.key;
  }
  // Loaded values: brightness -100 at the trackbar's left end, 0 in its middle.
  for (const auto& [brightness, track] : {std::pair{-100, 0}, std::pair{0, 100}}) {
    settings.imageBrightness = brightness;
    OpenPreferences();
    EXPECT_EQ(RowOf("Adjustment", "Image Brightness").Find<QSlider>()->value(), track);
  }
}

TEST_F(PreferencesTest, OkDerivesColourCorrectionFromTheNeutralValues) {
  const struct {
    int brightness, contrast;
    float gamma;
    int invert;
    int8_t expected;
  } cases[] = {
      {0, 0, 1.0f, 0, 0},  {5, 0, 1.0f, 0, 1},  {0, -3, 1.0f, 0, 1},
      {0, 0, 1.01f, 0, 1}, {0, 0, 0.99f, 0, 1}, {0, 0, 1.0f, 1, 1},
  };
  // Any one of these makes OK store 1: brightness or contrast away from 0, gamma 0.01 away from
  // 1.0, or invert on. All four neutral gives 0.
  for (const auto& c : cases) {
    settings.imageBrightness = c.brightness;
    settings.imageContrast = c.contrast;
    settings.imageGamma = c.gamma;
    settings.imageInvert = static_cast<int8_t>(c.invert);
    // The flag starts opposite to the expected value, so each case shows OK computing it rather
    // than keeping it.
    settings.doImageColorCorrection = static_cast<int8_t>(1 - c.expected);
    OpenPreferences().OkButton()->click();
    EXPECT_EQ(settings.doImageColorCorrection, c.expected)
        << c.brightness << " " << c.contrast << " " << c.gamma << " " << c.invert;
  }
}

TEST_F(PreferencesTest, CancelEscapeAndCloseBoxKeepEverythingButTheChoosersLists) {
  const auto previousColour = SetColourAnswerer([](QColor) { return QColor(0x12, 0x34, 0x56); });
  const auto previousFont = SetFontAnswerer([](const QString&, int) {
    return ChosenFont{"New, Face", 20, 0};
  });
  // The three ways of closing without OK are held to the same result.
  const std::function<void(PreferencesWindow&)> endings[] = {
      [](PreferencesWindow& p) { p.CancelButton()->click(); },
      [](PreferencesWindow& p) { QTest::keyClick(&p, Qt::Key_Escape); },
      [](PreferencesWindow& p) { p.close(); },
  };
  for (const auto& end : endings) {
    // Each ending starts from the defaults with no config.ini, so any write by the window would
    // create the file.
    SetDefaults(settings, false);
    settings.configPath = dir.File("config.ini");
    std::filesystem::remove(settings.configPath);
    auto before = Snapshot(settings);
    PreferencesWindow& p = OpenPreferences();
    // Change every control there is.
    for (const auto& row : p.Rows()) {
      // Every kind of control is moved: drop-downs to their last entry, boxes toggled, editable
      // fields set to 12 and trackbars one step above their minimum.
      if (auto* box = row->Find<QComboBox>()) box->setCurrentIndex(box->count() - 1);
      if (auto* check = row->Find<QCheckBox>()) check->toggle();
      if (auto* field = row->Find<QLineEdit>(); field != nullptr && !field->isReadOnly()) {
        field->setText("12");
      }
      if (auto* track = row->Find<QSlider>()) track->setValue(track->minimum() + 1);
    }
    // The choosers append to their lists as they run, and those additions are the only changes
    // that outlive the ending.
    RowOf("Watermark", "Font Color").Find<QAbstractButton>()->click();
    RowOf("Watermark", "Back Color").Find<QAbstractButton>()->click();
    RowOf("Watermark", "Font").Find<QAbstractButton>()->click();
    end(p);
    EXPECT_FALSE(p.isVisible());
    // The comma in New, Face is dropped in the stored list, and the picked colour is added as
    // 123456 to both colour lists.
    before["Watermark/Fonts"] += ",New Face";
    before["Watermark/Font Colors"] += ",123456";
    before["Watermark/Back Colors"] += ",123456";
    EXPECT_EQ(Snapshot(settings), before);
    EXPECT_FALSE(std::filesystem::exists(settings.configPath));
  }
  SetColourAnswerer(previousColour);
  SetFontAnswerer(previousFont);
}

TEST_F(PreferencesTest, CommandsOpenOnTheirPageAndLeaveTheMainWindowFree) {
  MainWindow& w = Open();
  std::vector<QString> titles;
  for (Command command : {Command::OutputFormatOptions, Command::Preferences,
                          Command::OutputFormatOptions, Command::OutputFormatOptions}) {
    w.RunCommand(command);
    // The command returned with the window open over the main window.
    auto* p = qobject_cast<PreferencesWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(p, nullptr);
    // The page title and the selected list item are joined, so both must name the start page.
    titles.push_back(p->PageTitle()->text() + " " + p->PageList()->currentItem()->text(0));
    // Escape closes the window, and no modal widget is left afterwards.
    QTest::keyClick(p, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  // Opening on "Output" does not stick: the next Preferences opens on "General".
  EXPECT_EQ(titles, (std::vector<QString>{"Output Output", "General General", "Output Output",
                                          "Output Output"}));
  // The start page is back to General even after Output Format Options ran last.
  EXPECT_EQ(w.preferencesStartPage, kPreferencesGeneralPage);
}

TEST_F(PreferencesTest, ThemeAndIconSizeRebuildWhatChangedAndTheMainWindowShowsIt) {
  const struct {
    const char* theme;
    int iconSize;
    bool menusRebuilt;
    bool toolbarRebuilt;
  } cases[] = {
      {"handdrawn", 2, false, false},
      {"handdrawn", 4, false, true},
      {"contrast", 2, true, true},
      {"contrast", 0, true, true},
  };
  // The first case expects nothing rebuilt, so it matches what Open loads. Changing only the size
  // rebuilds only the toolbar, and changing the theme rebuilds both the menus and the toolbar.
  for (const auto& c : cases) {
    SetDefaults(settings, false);
    settings.configPath = dir.File("config.ini");
    preferences.reset();  // a child of the main window about to go
    window.reset();
    Open();
    // Loading the theme with every part requested gives the icons that the old ones are compared
    // against.
    LoadTheme(settings, themes, folders, {true, true, true}, icons);
    // The request is cleared here so the final check shows that the rebuild OK asked for has been
    // carried out.
    window->rebuildRequest = RebuildRequest::None;
    // The first menu action and the toolbar are kept as pointers; a rebuild replaces them, so a
    // changed pointer marks it.
    const QAction* firstMenuItem = window->menuBar()->actions().front()->menu()->actions().front();
    const QToolBar* toolbar = window->MainToolbar();
    const QImage oldMenuNew = icons.menu["New"];
    PreferencesWindow& p = OpenPreferences();
    QComboBox* theme = RowOf("Interface", "UI Theme").Find<QComboBox>();
    theme->setCurrentIndex(theme->findData(QString(c.theme)));
    RowOf("Interface", "UI Size").Find<QComboBox>()->setCurrentIndex(c.iconSize);
    p.OkButton()->click();

    const QAction* newFirst = window->menuBar()->actions().front()->menu()->actions().front();
    EXPECT_EQ(newFirst != firstMenuItem, c.menusRebuilt) << c.theme << " " << c.iconSize;
    EXPECT_EQ(window->MainToolbar() != toolbar, c.toolbarRebuilt) << c.theme << " " << c.iconSize;
    EXPECT_EQ(window->MainToolbar()->iconSize(),
              QSize(IconPixels(c.iconSize), IconPixels(c.iconSize)));
    EXPECT_EQ(icons.menu["New"] != oldMenuNew, c.menusRebuilt) << c.theme;
    EXPECT_EQ(icons.toolbar["New"].width(), IconPixels(c.iconSize));
    const QAction* toolbarNew = window->MainToolbar()->actions().front();
    // The toolbar's first action must show exactly the loaded New icon at the new pixel size.
    EXPECT_EQ(toolbarNew->icon()
                  .pixmap(IconPixels(c.iconSize))
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32),
              icons.toolbar["New"].convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(window->rebuildRequest, RebuildRequest::None);
  }
}

TEST_F(PreferencesTest, DefaultsAsksFirstThenResetsEverySettingAndSaves) {
  GiveEverySettingAnotherValue();
  settings.recentOutFolders = "/some/folder/";
  const auto before = Snapshot(settings);
  Open();
  ASSERT_EQ(window->OutputFolderBox()->itemText(0), "/some/folder/");

  // Answering no leaves the window open, the settings as they were and no config.ini.
  answerYes = false;
  PreferencesWindow& p = OpenPreferences();
  p.DefaultsButton()->click();
  ASSERT_EQ(questions.size(), 1u);
  // The question is recorded as title | text.
  EXPECT_EQ(questions[0],
            "Reset to Defaults | Are you sure you want to reset all your settings to the "
            "default values?");
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(Snapshot(settings), before);
  EXPECT_FALSE(std::filesystem::exists(settings.configPath));

  answerYes = true;
  p.DefaultsButton()->click();
  EXPECT_FALSE(p.isVisible());
  Settings defaults;
  // The expected values come from a separate record that SetDefaults fills for the window rather
  // than the command line, on the primary desktop.
  SetDefaults(defaults, /*forCommandLine=*/false, PrimaryDesktop());
  const auto reset = Snapshot(settings);
  for (const SettingDef& def : SettingsTable()) {
    if (def.defaultRule == DefaultRule::Now) continue;  // the moment of the reset
    EXPECT_EQ(reset.at(Key(def)), SettingToText(defaults, def)) << Key(def);
  }
  EXPECT_EQ(settings.keepAspectRatio, 1);  // the window's defaults, not the console's
  // The reset keeps the config path and saves the defaults there.
  EXPECT_EQ(settings.configPath, dir.File("config.ini"));
  EXPECT_EQ(FileText(settings.configPath), SettingsFileText(settings));
  // The shown theme was "contrast": the main window is back on the default theme.
  EXPECT_EQ(window->rebuildRequest, RebuildRequest::None);
  EXPECT_EQ(settings.uiTheme, "handdrawn");
  // The recent folders went with the reset, from the box as from config.ini.
  QComboBox* folders = window->OutputFolderBox();
  // Every entry left in the output folder box is empty, and so is its current text.
  for (int i = 0; i < folders->count(); ++i) EXPECT_EQ(folders->itemText(i), "") << i;
  EXPECT_EQ(folders->currentText(), "");
}

}  // namespace
}  // namespace pictorix
