// A main window with its preferences window over the fixture's records, and the helpers the
// preferences tests share: settings as text, and a value for every setting that the window can
// show.
#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "settings/format_catalogue.h"
#include "ui/main/message_boxes.h"
#include "ui/preferences/preferences_window.h"
#include "window_fixture.h"

namespace pictorix::testing {

inline std::string Key(const SettingDef& def) {
  return std::string(def.group) + "/" + std::string(def.key);
}

// Every setting as text, by group and key.
inline std::map<std::string, std::string> Snapshot(const Settings& settings) {
  std::map<std::string, std::string> all;
  for (const SettingDef& def : SettingsTable()) all[Key(def)] = SettingToText(settings, def);
  return all;
}

inline std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Settings the window shows no control for: bookkeeping, the window's geometry, the lists the
// choosers extend, and the colour-correction switch that OK derives.
inline const std::set<std::string> kUnbound = {"General/CFG",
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

class PreferencesTest : public WindowTest {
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
      const RowEntry& entry = row->Entry();
      std::string value = SettingToText(settings, def);
      if (def.key == entry.unitKey) {
        value = "1";
      } else {
        switch (entry.shape) {
          case Shape::DropDown:
            value = std::to_string(entry.choices.size() - 1);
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
            value = entry.scale == SliderScale::Hundredths ? "2.5" : std::to_string(entry.high - 1);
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
            if (const OutputFormatEntry* format = FindOutputFormat(entry.format)) {
              value = std::to_string(ParseDepthList(format->depths).back());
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

}  // namespace pictorix::testing
