// Every setting described once: where it is stored, how it is typed, its default, and how the
// command line names it. Defaults, the configuration file, option and profile parsing and the
// debug printout are all driven from this table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "settings/settings.h"

namespace pictorix {

enum class SettingType { Byte, Int, Float, Text, Date };

// Defaults that are not a constant.
enum class DefaultRule {
  Fixed,      // the text in `defaultValue`
  Now,        // the current local date-time
  CenteredX,  // centred on the desktop; the loader's default is 100
  CenteredY,
  FirstOfferedInput,   // first entry of the offered input formats
  FirstOfferedOutput,  // first entry of the offered output formats
  WatermarkNotice,     // the maker's notice
};

// How a command-line option or profile key reads its value.
enum class OptionValueKind { None, Integer, Decimal, Keyword, Text, Switch };

using SettingField = std::variant<int8_t Settings::*, int32_t Settings::*, float Settings::*,
                                  std::string Settings::*>;

struct SettingDef {
  std::string_view group;
  std::string_view key;
  SettingType type;
  SettingField field;
  std::string_view defaultValue;  // as stored in the configuration file
  DefaultRule defaultRule = DefaultRule::Fixed;
  // Only per-format keys: the offered format whose presence decides whether the key is written.
  std::string_view formatTag = {};
  // Keyword table id for enumerations named in text; -1 when none.
  int keywordTable = -1;
  // The command-line flavour's default when it differs from `defaultValue`.
  std::string_view commandLineDefault = {};

  // Command line: the long option in upper case ("--JPG-QUALITY"), empty when none reaches the
  // setting; how its value is read; the value a switch stores.
  std::string_view optionName = {};
  OptionValueKind optionKind = OptionValueKind::None;
  int switchValue = 1;
  // Another setting the option switches on as well ("--WIDTH" also turns resizing on).
  std::string_view enablesGroup = {};
  std::string_view enablesKey = {};
  int enablesValue = 1;
  // The profile key when it is not the option name.
  std::string_view profileKey = {};

  std::string_view ProfileKey() const { return profileKey.empty() ? optionName : profileKey; }
};

std::span<const SettingDef> SettingsTable();

// The row of a group and key (exact spelling as in the table); null when there is none.
const SettingDef* FindSetting(std::string_view group, std::string_view key);

// The value of a setting in the form the configuration file stores it.
std::string SettingToText(const Settings& settings, const SettingDef& def);
// Stores a value read as text: numbers by the leading-integer rule (byte settings keep the
// low eight bits, read as signed), "Image Gamma" as a float, texts verbatim.
void SetSettingFromText(Settings& settings, const SettingDef& def, std::string_view text);

}  // namespace pictorix
