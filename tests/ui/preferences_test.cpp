// The preferences window as a person meets it: what it shows for the settings, what OK, Cancel
// and Defaults leave in the settings record and in config.ini, and the choosers.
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
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/format_catalogue.h"
#include "settings/config_file.h"
#include "ui/main/desktop.h"
#include "ui/main/file_dialogs.h"
#include "ui/main/message_boxes.h"
#include "ui/prefs/colour_choosers.h"
#include "ui/prefs/preferences_window.h"
#include "ui/prefs/requesters.h"
#include "ui/prefs/text_fields.h"
#include "window_fixture.h"

namespace pictorix {
namespace {

std::string Key(const SettingDef& def) {
  return std::string(def.group) + "/" + std::string(def.key);
}

// Every setting as text, by group and key.
std::map<std::string, std::string> Snapshot(const Settings& settings) {
  std::map<std::string, std::string> all;
  for (const SettingDef& def : SettingsTable()) all[Key(def)] = SettingToText(settings, def);
  return all;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Settings the window shows no control for: bookkeeping, the window's geometry, the lists the
// choosers extend, and the colour-correction switch that OK derives.
const std::set<std::string> kUnbound = {"General/CFG",
                                        "General/Language",
                                        "General/Update Date",
                                        "Window/IsMaximized",
                                        "Window/Width",
                                        "Window/Height",
                                        "Window/X",
                                        "Window/Y",
                                        "Adjustment/Do Image Color Correction",
                                        "Watermark/Fonts",
                                        "Watermark/Font Colors",
                                        "Watermark/Back Colors",
                                        "File/Recent Out Folders"};

class PreferencesTest : public testing::WindowTest {
 protected:
  PreferencesTest() {
    previousBoxes_ =
        SetBoxAnswerer([this](QWidget*, BoxKind kind, const QString& title, const QString& text) {
          questions.push_back(title + " | " + text);
          return kind == BoxKind::Question && answerYes;
        });
  }
  ~PreferencesTest() override { SetBoxAnswerer(previousBoxes_); }

  PreferencesWindow& OpenPreferences() {
    if (!window) Open();
    preferences = std::make_unique<PreferencesWindow>(*window);
    preferences->show();
    return *preferences;
  }

  PrefRow& RowOf(std::string_view group, std::string_view key) {
    PrefRow* row = preferences->Row(group, key);
    EXPECT_NE(row, nullptr) << group << "/" << key;
    return *row;
  }

  // A value for every bound setting that differs from its default where the control allows,
  // chosen by the shape of the row that shows it.
  void GiveEverySettingAnotherValue() {
    OpenPreferences();
    for (const SettingDef& def : SettingsTable()) {
      const PrefRow* row = preferences->RowFor(def);
      if (row == nullptr) continue;
      const RowSpec& spec = row->Spec();
      std::string value = SettingToText(settings, def);
      if (def.key == spec.unitKey) {
        value = "1";
      } else {
        switch (spec.shape) {
          case Shape::DropDown:
            value = std::to_string(spec.choices.size() - 1);
            break;
          case Shape::CheckBox:
            value = value == "1" ? "0" : "1";
            break;
          case Shape::Text:
            value = "picked %filename%";
            break;
          case Shape::Number:
            value = "-37";
            break;
          case Shape::Slider:
            value = spec.scale == SliderScale::Hundredths ? "2.5" : std::to_string(spec.high - 1);
            break;
          case Shape::Swatch:
            value = "12AB34";
            break;
          case Shape::ColourList:
            value = "FF8000";
            break;
          case Shape::FontList:
            value = "Verdana";
            break;
          case Shape::ImagePath:
            value = "/pictures/mark.png";
            break;
          case Shape::DateTime:
            value = "1700000020";  // seconds that the minute display does not show
            break;
          case Shape::Theme:
            value = "contrast";
            break;
          case Shape::InputFormat:
          case Shape::OutputFormat:
            break;  // the product offers one of each
          case Shape::BitsPerPixel:
            if (const OutputFormatEntry* entry = FindOutputFormat(spec.format)) {
              value = std::to_string(ParseDepthList(entry->depths).back());
            }
            break;
        }
      }
      SetSettingFromText(settings, def, value);
    }
    settings.doImageColorCorrection = 1;  // the gamma is off neutral
    preferences.reset();
  }

  std::unique_ptr<PreferencesWindow> preferences;
  std::vector<QString> questions;
  bool answerYes = false;

 private:
  BoxAnswerer previousBoxes_;
};

TEST_F(PreferencesTest, EverySettingSurvivesOpenAndOkUnchanged) {
  for (const bool changed : {false, true}) {
    if (changed) GiveEverySettingAnotherValue();
    const auto before = Snapshot(settings);
    PreferencesWindow& p = OpenPreferences();
    for (const SettingDef& def : SettingsTable()) {
      EXPECT_EQ(p.RowFor(def) == nullptr, kUnbound.count(Key(def)) == 1) << Key(def);
    }
    p.OkButton()->click();
    EXPECT_FALSE(p.isVisible());
    const auto after = Snapshot(settings);
    for (const auto& [key, value] : before) EXPECT_EQ(after.at(key), value) << key;
    EXPECT_EQ(FileText(settings.configPath), SettingsFileText(settings));
  }
  EXPECT_EQ(settings.uiTheme, "contrast");
  EXPECT_EQ(settings.customTimestamp, 1700000020);
  EXPECT_EQ(settings.imageGamma, 2.5f);
}

TEST_F(PreferencesTest, SliderAndSpinFollowEachOtherWithinTheirRange) {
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
      spin->interpretText();
    } else {
      track->setValue(c.track);
    }
    EXPECT_EQ(spin->text(), c.text) << c.key << " " << c.typed;
    EXPECT_EQ(track->value(), c.track) << c.key << " " << c.typed;
    p.OkButton()->click();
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
  for (const auto& c : cases) {
    settings.imageBrightness = c.brightness;
    settings.imageContrast = c.contrast;
    settings.imageGamma = c.gamma;
    settings.imageInvert = static_cast<int8_t>(c.invert);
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
  const std::function<void(PreferencesWindow&)> endings[] = {
      [](PreferencesWindow& p) { p.CancelButton()->click(); },
      [](PreferencesWindow& p) { QTest::keyClick(&p, Qt::Key_Escape); },
      [](PreferencesWindow& p) { p.close(); },
  };
  for (const auto& end : endings) {
    SetDefaults(settings, false);
    settings.configPath = dir.File("config.ini");
    std::filesystem::remove(settings.configPath);
    auto before = Snapshot(settings);
    PreferencesWindow& p = OpenPreferences();
    // Change every control there is.
    for (const auto& row : p.Rows()) {
      if (auto* box = row->Find<QComboBox>()) box->setCurrentIndex(box->count() - 1);
      if (auto* check = row->Find<QCheckBox>()) check->toggle();
      if (auto* field = row->Find<QLineEdit>(); field != nullptr && !field->isReadOnly()) {
        field->setText("12");
      }
      if (auto* track = row->Find<QSlider>()) track->setValue(track->minimum() + 1);
    }
    RowOf("Watermark", "Font Color").Find<QAbstractButton>()->click();
    RowOf("Watermark", "Back Color").Find<QAbstractButton>()->click();
    RowOf("Watermark", "Font").Find<QAbstractButton>()->click();
    end(p);
    EXPECT_FALSE(p.isVisible());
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
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* p = qobject_cast<PreferencesWindow*>(QApplication::activeModalWidget())) {
      titles.push_back(p->PageTitle()->text() + " " + p->PageList()->currentItem()->text(0));
      QTest::keyClick(p, Qt::Key_Escape);
    }
  });
  poll.start();
  for (Command command : {Command::OutputFormatOptions, Command::Preferences,
                          Command::OutputFormatOptions, Command::OutputFormatOptions}) {
    w.RunCommand(command);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  // Opening on "Output" does not stick: the next Preferences opens on "General".
  EXPECT_EQ(titles, (std::vector<QString>{"Output Output", "General General", "Output Output",
                                          "Output Output"}));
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
  for (const auto& c : cases) {
    SetDefaults(settings, false);
    settings.configPath = dir.File("config.ini");
    preferences.reset();  // a child of the main window about to go
    window.reset();
    Open();
    LoadTheme(settings, themes, folders, {true, true, true}, icons);
    window->rebuildRequest = RebuildRequest::None;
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

  answerYes = false;
  PreferencesWindow& p = OpenPreferences();
  p.DefaultsButton()->click();
  ASSERT_EQ(questions.size(), 1u);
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
  SetDefaults(defaults, /*forCommandLine=*/false, PrimaryDesktop());
  const auto reset = Snapshot(settings);
  for (const SettingDef& def : SettingsTable()) {
    if (def.defaultRule == DefaultRule::Now) continue;  // the moment of the reset
    EXPECT_EQ(reset.at(Key(def)), SettingToText(defaults, def)) << Key(def);
  }
  EXPECT_EQ(settings.keepAspectRatio, 1);  // the window's defaults, not the console's
  EXPECT_EQ(settings.configPath, dir.File("config.ini"));
  EXPECT_EQ(FileText(settings.configPath), SettingsFileText(settings));
  // The shown theme was "contrast": the main window is back on the default theme.
  EXPECT_EQ(window->rebuildRequest, RebuildRequest::None);
  EXPECT_EQ(settings.uiTheme, "handdrawn");
}

TEST_F(PreferencesTest, DependentRowsAndSubPagesFollowTheirDrivingControl) {
  PreferencesWindow& p = OpenPreferences();
  auto enabled = [&](const char* group, const char* key) {
    return RowOf(group, key).IsRowEnabled() && RowOf(group, key).Caption()->isEnabled();
  };
  auto shown = [&](const char* name) { return !p.SubPage(name)->isHidden(); };
  auto check = [&](const char* group, const char* key, bool on) {
    RowOf(group, key).Find<QCheckBox>()->setChecked(on);
  };
  auto choose = [&](const char* group, const char* key, int row) {
    RowOf(group, key).Find<QComboBox>()->setCurrentIndex(row);
  };

  // As opened with the defaults.
  EXPECT_FALSE(enabled("Transform", "Image Rotation"));
  EXPECT_FALSE(enabled("Transform", "Image Width"));
  EXPECT_FALSE(enabled("Advanced", "Custom Timestamp"));
  EXPECT_TRUE(shown("Input/tiff"));
  EXPECT_FALSE(shown("Input/raw"));
  EXPECT_TRUE(shown("Output/jpg"));
  EXPECT_FALSE(shown("Output/png"));
  EXPECT_FALSE(shown("Frame/solid"));
  EXPECT_FALSE(shown("Watermark/text") || shown("Watermark/image"));
  EXPECT_TRUE(RowOf("Watermark", "Text Scale").Caption()->isHidden());

  for (const bool on : {true, false}) {
    check("Transform", "Do Image Rotation", on);
    for (const char* key : {"Image Rotation Type", "Image Rotation", "Image Rotation Back Color"}) {
      EXPECT_EQ(enabled("Transform", key), on) << key;
    }
    EXPECT_TRUE(enabled("Transform", "Do Image Rotation"));
    check("Transform", "Do Image Resize", on);
    for (const char* key : {"Image Width", "Image Height", "Keep Aspect Ratio", "Image Resize Type",
                            "Image Resize Algorithm"}) {
      EXPECT_EQ(enabled("Transform", key), on) << key;
    }
    EXPECT_EQ(RowOf("Transform", "Image Width").Find<QComboBox>()->isEnabled(), on);
    EXPECT_TRUE(enabled("Transform", "Do Image Flip Horizontal"));
    check("Adjustment", "Do Image Threshold", on);
    EXPECT_EQ(enabled("Adjustment", "Image Threshold"), on);
    check("Adjustment", "Do Image Dither", on);
    EXPECT_EQ(enabled("Adjustment", "Image Dither Algorithm"), on);
  }

  // RAW loads: which of the size rows and the tone mapping apply.
  const struct {
    int loadAs;
    bool sizes, toneMapping;
  } raw[] = {{0, false, false}, {1, true, false}, {2, true, false},
             {3, false, false}, {4, false, true}, {5, false, true}};
  for (const auto& r : raw) {
    choose("Input", "RAW Load As", r.loadAs);
    for (const char* key : {"RAW Header Size", "RAW Image Width", "RAW Image Height"}) {
      EXPECT_EQ(enabled("Input", key), r.sizes) << r.loadAs << " " << key;
    }
    EXPECT_EQ(enabled("Input", "RAW Tone Mapping"), r.toneMapping) << r.loadAs;
  }

  choose("Frame", "Do Frame", 1);
  EXPECT_TRUE(shown("Frame/solid"));
  choose("Frame", "Do Frame", 0);
  EXPECT_FALSE(shown("Frame/solid"));
  for (const auto& [type, text, image] :
       {std::tuple{1, true, false}, std::tuple{2, false, true}, std::tuple{0, false, false}}) {
    choose("Watermark", "Do Watermark", type);
    EXPECT_EQ(shown("Watermark/text"), text) << type;
    EXPECT_EQ(shown("Watermark/image"), image) << type;
  }
  for (const auto& [stamp, custom] :
       {std::pair{2, true}, std::pair{1, false}, std::pair{0, false}}) {
    choose("Advanced", "File Timestamp", stamp);
    EXPECT_EQ(enabled("Advanced", "Custom Timestamp"), custom) << stamp;
  }

  // The states are applied on opening too.
  settings.doImageRotation = 1;
  settings.doFrame = 1;
  settings.doWatermark = 2;
  settings.fileTimestamp = 2;
  PreferencesWindow& again = OpenPreferences();
  EXPECT_TRUE(enabled("Transform", "Image Rotation Back Color"));
  EXPECT_TRUE(!again.SubPage("Frame/solid")->isHidden());
  EXPECT_TRUE(!again.SubPage("Watermark/image")->isHidden());
  EXPECT_TRUE(enabled("Advanced", "Custom Timestamp"));
}

TEST_F(PreferencesTest, PageListShowsOnePageAndItsName) {
  PreferencesWindow& p = OpenPreferences();
  EXPECT_EQ(p.windowTitle(), "Preferences...");
  EXPECT_EQ(p.size(), QSize(600, 350));
  QStringList names;
  for (int i = 0; i < p.PageList()->topLevelItemCount(); ++i) {
    names << p.PageList()->topLevelItem(i)->text(0);
  }
  EXPECT_EQ(names, QStringList({"General", "Interface", "Input", "Output", "Transform",
                                "Adjustment", "Frame", "Watermark", "Advanced"}));
  for (int page : {4, 8, 0}) {
    p.PageList()->setCurrentItem(p.PageList()->topLevelItem(page));
    EXPECT_EQ(p.PageTitle()->text(), names[page]);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(!p.Page(i)->isHidden(), i == page) << page << " " << i;
  }
  // Rows stand 30 pixels apart with their captions from the language table.
  const PrefRow& updates = RowOf("General", "Update Range");
  EXPECT_EQ(updates.Caption()->text(), "Check for Updates:");
  EXPECT_EQ(updates.Caption()->geometry(), QRect(10, 43, 160, 20));
  EXPECT_EQ(updates.Find<QComboBox>()->geometry(), QRect(170, 40, 240, 21));
  EXPECT_EQ(updates.Find<QComboBox>()->itemText(5), "Never");
  EXPECT_EQ(RowOf("General", "Save Window Position").Caption()->text(), "Save Window's Coords:");
  EXPECT_EQ(RowOf("Watermark", "Font Effect").Find<QComboBox>()->itemText(2), "Strikethrough");
}

TEST_F(PreferencesTest, BitsPerPixelOffersTheFormatsDepthsAndStoresAutoForTheRest) {
  for (const auto& [stored, shown, back] :
       {std::tuple{0, "Auto", 0}, std::tuple{8, "8", 8}, std::tuple{16, "", 0}}) {
    settings.jpgBpp = stored;
    PreferencesWindow& p = OpenPreferences();
    QComboBox* box = RowOf("Output", "JPG BPP").Find<QComboBox>();
    EXPECT_EQ(box->count(), 3);  // "Auto", 8, 24
    EXPECT_EQ(box->currentText(), shown) << stored;
    p.OkButton()->click();
    EXPECT_EQ(settings.jpgBpp, back) << stored;
  }
}

TEST_F(PreferencesTest, TextFieldsAreStoredCleanAndNumbersReadAsWritten) {
  PreferencesWindow& p = OpenPreferences();
  RowOf("Advanced", "Filename Mask").Find<QLineEdit>()->setText("  %filename%\r\n_small\t.%ext% ");
  RowOf("Watermark", "Text X Offset").Find<QLineEdit>()->setText("$1F");
  RowOf("Watermark", "Text Y Offset").Find<QLineEdit>()->setText("abc");
  p.OkButton()->click();
  EXPECT_EQ(settings.filenameMask, "%filename%_small.%ext%");
  EXPECT_EQ(settings.textXOffset, 31);
  EXPECT_EQ(settings.textYOffset, 0);

  const std::pair<const char*, int32_t> numbers[] = {
      {" \t-12x", -12}, {"+7", 7}, {"$ff", 255}, {"-$10", -16}, {"%1011", 11},
      {"%102", 2},      {"x5", 0}, {"", 0},      {"- 5", 0},    {"4294967295", -1}};
  for (const auto& [text, value] : numbers) EXPECT_EQ(ReadWholeNumber(text), value) << text;
  EXPECT_EQ(CleanText("  a\tb \r\n"), "ab ");  // spaces go from the ends only
  EXPECT_EQ(CleanText(" \t a b \r\n"), " a b ");
  EXPECT_EQ(CleanText("  "), "");
}

TEST_F(PreferencesTest, ColourChoosersNameShowAndExtendTheirLists) {
  EXPECT_EQ(ColourName(language, "ff8000"), "Orange");
  EXPECT_EQ(ColourName(language, "123abc"), "Color #123ABC");

  settings.fontColors = "FFFFFF, 00FF00,";
  settings.fontColor = "00FF00";
  PreferencesWindow& p = OpenPreferences();
  QComboBox* box = RowOf("Watermark", "Font Color").Find<QComboBox>();
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->currentText(), "Lime");
  EXPECT_EQ(box->itemText(2), "Color #");  // the empty entry after the trailing comma
  EXPECT_EQ(box->itemIcon(2).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::black));

  QColor picked(Qt::white);
  std::vector<QColor> starts;
  const auto previous = SetColourAnswerer([&](QColor start) {
    starts.push_back(start);
    return std::optional<QColor>(picked);
  });
  QAbstractButton* more = RowOf("Watermark", "Font Color").Find<QAbstractButton>();
  more->click();  // white is listed: only selected
  EXPECT_EQ(box->currentText(), "White");
  EXPECT_EQ(settings.fontColors, "FFFFFF, 00FF00,");
  box->setCurrentIndex(1);
  picked = QColor(0x80, 0x00, 0xFF);
  more->click();
  EXPECT_EQ(box->count(), 4);
  EXPECT_EQ(box->currentText(), "Violet");
  EXPECT_EQ(settings.fontColors, "FFFFFF, 00FF00,,8000FF");
  // The requester starts at the selected row's colour.
  EXPECT_EQ(starts, (std::vector<QColor>{QColor(0, 255, 0), QColor(0, 255, 0)}));

  // A swatch button shows the picked colour and OK stores it.
  PrefRow& frameLeft = RowOf("Frame", "Solid Left Color");
  settings.solidLeftColor = "FF0000";  // the field, not the setting, is where it starts
  picked = QColor(0x12, 0xAB, 0x34);
  frameLeft.Find<QAbstractButton>()->click();
  EXPECT_EQ(starts.back(), QColor(Qt::black));
  EXPECT_EQ(frameLeft.Find<QLineEdit>()->text(), "12AB34");
  EXPECT_EQ(frameLeft.Find<QAbstractButton>()->icon().pixmap(34, 12).toImage().pixelColor(5, 5),
            picked);
  SetColourAnswerer([](QColor) { return std::nullopt; });  // cancelled: nothing changes
  frameLeft.Find<QAbstractButton>()->click();
  EXPECT_EQ(frameLeft.Find<QLineEdit>()->text(), "12AB34");
  p.OkButton()->click();
  EXPECT_EQ(settings.solidLeftColor, "12AB34");
  EXPECT_EQ(settings.fontColor, "8000FF");
  SetColourAnswerer(previous);
}

TEST_F(PreferencesTest, FontChooserAddsTheFaceAndSetsSizeAndStyle) {
  settings.fonts.clear();
  settings.font = "Arial";
  PreferencesWindow& p = OpenPreferences();
  EXPECT_EQ(settings.fonts, "Arial");  // an empty list starts with the current font
  QComboBox* fonts = RowOf("Watermark", "Font").Find<QComboBox>();
  QComboBox* style = RowOf("Watermark", "Font Style").Find<QComboBox>();
  QLineEdit* size = RowOf("Watermark", "Font Size").Find<QLineEdit>();
  size->setText("17");
  ChosenFont answer{"Odd, Name", 22, 256 + 512};
  const auto previous = SetFontAnswerer([&](const QString& family, int points) {
    EXPECT_EQ(family, "Arial");
    EXPECT_EQ(points, 17);
    return std::optional<ChosenFont>(answer);
  });
  QAbstractButton* more = RowOf("Watermark", "Font").Find<QAbstractButton>();
  more->click();
  EXPECT_EQ(settings.fonts, "Arial,Odd Name");
  EXPECT_EQ(fonts->currentText(), "Odd Name");
  EXPECT_EQ(size->text(), "22");
  EXPECT_EQ(style->currentText(), "Bold Italic");
  // Underlined: no style row has those flags, so the style stays; a known face is not added.
  SetFontAnswerer([&](const QString&, int) {
    return std::optional<ChosenFont>(ChosenFont{"Arial", 9, 256 + 4});
  });
  more->click();
  EXPECT_EQ(settings.fonts, "Arial,Odd Name");
  EXPECT_EQ(fonts->currentText(), "Arial");
  EXPECT_EQ(style->currentText(), "Bold Italic");
  p.OkButton()->click();
  EXPECT_EQ(settings.font, "Arial");
  EXPECT_EQ(settings.fontSize, 9);
  EXPECT_EQ(settings.fontStyle, 3);
  SetFontAnswerer(previous);
}

TEST_F(PreferencesTest, WatermarkImageDialogFillsThePathField) {
  settings.image = " /pictures/old.png";
  FileDialogRequest asked;
  const auto previous = SetDialogAnswerer([&](const FileDialogRequest& request) {
    asked = request;
    return QStringList{"/pictures/new mark.png"};
  });
  PreferencesWindow& p = OpenPreferences();
  RowOf("Watermark", "Image").Find<QAbstractButton>()->click();
  EXPECT_EQ(asked.title, "Select Watermark Image");
  EXPECT_EQ(asked.start, "/pictures/old.png");
  ASSERT_EQ(asked.filters.size(), 5u);
  EXPECT_EQ(asked.filters.front().second, "*.png;*.bmp;*.rle;*.dib;*.jpg;*.jpeg;*.jpe;*.jif");
  EXPECT_EQ(asked.filters.back(), (FileFilter{"All Files", "*.*"}));
  EXPECT_EQ(RowOf("Watermark", "Image").Find<QLineEdit>()->text(), "/pictures/new mark.png");
  EXPECT_EQ(settings.image, " /pictures/old.png");  // not before OK
  p.OkButton()->click();
  EXPECT_EQ(settings.image, "/pictures/new mark.png");
  SetDialogAnswerer(previous);
}

TEST_F(PreferencesTest, ThemeListSortsDisplayNamesAndFallsBackToTheFirst) {
  settings.uiTheme = "no such theme";
  Open();
  settings.uiTheme = "no such theme";
  OpenPreferences();
  QComboBox* box = RowOf("Interface", "UI Theme").Find<QComboBox>();
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemData(0).toString(), "contrast");
  EXPECT_EQ(box->itemData(1).toString(), "handdrawn");
  EXPECT_EQ(box->currentIndex(), 0);
  themes.displayNames.clear();
  OpenPreferences();
  box = RowOf("Interface", "UI Theme").Find<QComboBox>();
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->currentText(), "None");
}

}  // namespace
}  // namespace pictorix
