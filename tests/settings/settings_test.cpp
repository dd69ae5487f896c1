/*
 * Checks how SetDefaults fills a Settings, and how single settings turn to and from text. The
 * table-wide checks walk SettingsTable and use SettingToText, SetSettingFromText and FindSetting,
 * so they cover every entry.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include "settings/settings_table.h"

namespace pictorix {
namespace {

TEST(SetDefaults, FlavoursDifferOnlyInKeepAspectRatio) {
  Settings window;
  Settings console;
  SetDefaults(window, false);
  SetDefaults(console, true);
  EXPECT_EQ(window.keepAspectRatio, 1);
  EXPECT_EQ(console.keepAspectRatio, 0);
  // Once this one known difference is equalised, every remaining setting must print the same for
  // both flavours.
  console.keepAspectRatio = 1;
  for (const SettingDef& def : SettingsTable()) {
    if (def.defaultRule == DefaultRule::Now) continue;  // read at slightly different moments
    EXPECT_EQ(SettingToText(window, def), SettingToText(console, def)) << def.key;
  }
}

TEST(SetDefaults, ComputedAndNotableValues) {
  Settings s;
  s.configPath = "/somewhere/config.ini";
  const int32_t before = CurrentLocalDate();
  SetDefaults(s, false, {1920, 1080});
  const int32_t after = CurrentLocalDate();
  // 705 and 375 are the centred offsets that the CenteredOffset cases give for sizes 510 and 330
  // on a 1920 x 1080 desktop.
  EXPECT_EQ(s.x, 705);
  EXPECT_EQ(s.y, 375);
  EXPECT_EQ(s.cfg, 19);
  EXPECT_EQ(s.inputFormat, "tiff");
  EXPECT_EQ(s.outputFormat, "jpg");
  EXPECT_EQ(s.imageGamma, 1.0f);
  EXPECT_EQ(s.backOpacity, 1);
  EXPECT_EQ(s.rawToneMapping, 2);
  EXPECT_EQ(s.imageResizeAlgorithm, 3);
  EXPECT_EQ(s.filenameMask, "%filename%.%ext%");
  EXPECT_EQ(s.recentOutFolders, "");
  EXPECT_FALSE(s.text.empty());
  // The dates read before and after bracket whatever SetDefaults read, so the check holds even if
  // the day turns during the call.
  EXPECT_GE(s.updateDate, before);
  EXPECT_LE(s.customTimestamp, after);
  EXPECT_EQ(s.configPath, "/somewhere/config.ini");
}

// An extent larger than the size gives half the difference, rounded down: (511 − 510) / 2 = 0 and
// (333 − 330) / 2 = 1. An equal or zero extent gives the fallback.
TEST(CenteredOffset, CentresOnlyOnLargerDesktops) {
  struct Case {
    int size, fallback, extent, expected;
  } cases[] = {
      {510, 100, 1920, 705}, {330, 100, 1080, 375}, {510, 100, 511, 0},
      {510, 100, 510, 100},  {510, 100, 0, 100},    {330, 100, 333, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CenteredOffset(c.size, c.fallback, c.extent), c.expected) << c.extent;
  }
}

TEST(FormatColor, SixUpperCaseZeroPaddedDigits) {
  EXPECT_EQ(FormatColor(0, 0, 0), "000000");
  EXPECT_EQ(FormatColor(0xFF, 0x80, 0x0A), "FF800A");
  EXPECT_EQ(FormatColor(1, 2, 3), "010203");
}

// The byte setting wraps as a signed byte: 300 gives 44 and 200 gives −56. Integers stop at the
// first non-digit, and text with no number gives 0. Floats print with six decimals or as NaN,
// +Infinity or −Infinity.
TEST(SettingFromText, StoredTypesKeepTheirSemantics) {
  Settings s;
  const SettingDef& byteDef = *FindSetting("Frame", "Do Frame");
  const SettingDef& intDef = *FindSetting("Output", "JPG Quality");
  const SettingDef& floatDef = *FindSetting("Adjustment", "Image Gamma");
  struct Case {
    const SettingDef* def;
    const char* in;
    const char* out;
  } cases[] = {
      {&byteDef, "300", "44"},
      {&byteDef, "200", "-56"},
      {&byteDef, "-56", "-56"},
      {&byteDef, "-129", "127"},
      {&intDef, "12abc", "12"},
      {&intDef, "abc", "0"},
      {&intDef, "-7", "-7"},
      {&intDef, "+8", "8"},
      {&floatDef, "1.5", "1.500000"},
      {&floatDef, "nan", "NaN"},
      {&floatDef, "+infinity", "+Infinity"},
      {&floatDef, "-Infinity", "-Infinity"},
      {&floatDef, "x", "0.000000"},
      {&floatDef, "2.25xyz", "2.250000"},
  };
  for (const Case& c : cases) {
    SetSettingFromText(s, *c.def, c.in);
    EXPECT_EQ(SettingToText(s, *c.def), c.out) << c.def->key << " <- " << c.in;
  }
}

TEST(SettingsTable, EveryKeyIsUniqueWithinItsGroupAndGroupsAreContiguous) {
  std::vector<std::string_view> finishedGroups;
  std::string_view current;
  for (const SettingDef& def : SettingsTable()) {
    if (def.group != current) {
      for (auto g : finishedGroups) EXPECT_NE(g, def.group) << "group split: " << def.group;
      // current is empty only before the first entry, so the empty name is never recorded as a
      // finished group.
      if (!current.empty()) finishedGroups.push_back(current);
      current = def.group;
    }
    // FindSetting must return this very entry; a second entry with the same group and key would
    // make it return a different address.
    EXPECT_EQ(FindSetting(def.group, def.key), &def) << def.group << "/" << def.key;
  }
}

}  // namespace
}  // namespace pictorix
