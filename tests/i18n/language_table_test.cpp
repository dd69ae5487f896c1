/*
 * Tests LanguageTable, which maps a group and a key to a display text. Loading with an empty path
 * gives the built-in English table. A path names an INI-style file whose entries replace only the
 * texts it names. Lookups ignore letter case but are otherwise exact, and a miss returns
 * kNoStringError. EnglishTable exposes the built-in layout: group-marker rows followed by their
 * entries, closed by an end marker. LoadPairs builds a table from any array laid out the same way.
 */
#include "i18n/language_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace pictorix {
namespace {

// One lookup row. The fields view string literals, so the rows stay valid for the whole test.
struct LookupCase {
  std::string_view group;
  std::string_view key;
  std::string_view expected;
};

TEST(LanguageTableTest, LooksUpBuiltInTexts) {
  LanguageTable table;
  // An empty path loads the built-in English texts with nothing laid over them.
  table.LoadLanguage("");
  // One table for all cases, and the groups alternate from row to row, so a lookup never
  // profits from (or is misled by) the group of the one before it.
  const LookupCase cases[] = {
      {"msg", "error", "Error"},
      {"MSG", "Error", "Error"},
      {"Menu", "Error", kNoStringError},
      {"No Such Group", "Error", kNoStringError},
      {"Preferences", "Image", "Image:"},
      {"Msg", "Warning", "Warning"},
      {"Preferences", "Image Width", "Image Width:"},
      {"Menu", "File", "File"},
      {"Menu", "Fil", kNoStringError},
      {"Menu", "File ", kNoStringError},
      {"Menu", "", kNoStringError},
      {"", "File", kNoStringError},
      {"Msg", "Check for Updates", "Check for Updates"},
      {"Preferences", "Check for Updates", "Check for Updates:"},
      {"About", "Title", "About..."},
      {"Preferences", "Title", "Preferences..."},
      {"custom-converter", "TITLE", "Find a File Converter"},
      {"Preferences", "save WINDOW position", "Save Window's Coords:"},
      {"Preferences", "Strikeout", "Strikethrough"},
      {"Dialog", "Import Progress", "Importing"},
      {"Msg", "Progress", "(%s1%/%s2%)"},
      {"Msg", "Files converted", "Files converted: %s1% of %s2%"},
      {"Msg", "Invalid output folder",
       "The following output folder is invalid or doesn't exist:\r\n%s1%\r\n\r\n"
       "Please, correct the output path and try again!"},
      {"Menu", "Visit Homepage", "Visit the Program's Homepage"},
      {"msg", "error", "Error"},
  };
  for (const LookupCase& c : cases) {
    // Streaming group and key names the failing row, since the loop hides which case broke.
    EXPECT_EQ(table.LookupText(c.group, c.key), c.expected) << c.group << " / " << c.key;
  }
}

TEST(LanguageTableTest, EnglishTableHoldsTheExpectedGroups) {
  // Entry counts per group, in table order. The vector comparison at the end fails on a changed
  // order as well as on a changed count. The names are spelled as in the table, not as the lookups
  // spell them.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Menu", 25},
      {"General", 8},
      {"Msg", 34},
      {"Dialog", 18},
      {"Preferences", 217},
      {"About", 3},
      {"Custom-Converter", 4},
      {"Preview", 15},
      {"Uninstall", 3},
  };
  const auto pairs = EnglishTable();
  ASSERT_FALSE(pairs.empty());
  // Checked apart from the loop, which leaves out the last row.
  EXPECT_EQ(pairs.back().key, kEndMarker);

  std::vector<std::pair<std::string, int>> found;
  // The view's first(size - 1) drops the final end marker, so an end marker met here sits too
  // early.
  for (const LanguagePair& pair : pairs.first(pairs.size() - 1)) {
    EXPECT_NE(pair.key, kEndMarker) << "end marker before the end";
    // The group marker's text carries the group name, and a new count starts at zero.
    if (pair.key == kGroupMarker) {
      found.emplace_back(std::string(pair.text), 0);
      continue;
    }
    // ASSERT stops the test before back() could run on an empty vector.
    ASSERT_FALSE(found.empty()) << "entry before the first group: " << pair.key;
    ++found.back().second;
  }
  EXPECT_EQ(found, expected);
}

// Every entry must round-trip. If a key appeared twice in one group, the earlier row would fail,
// because the later text wins (see "Shared" below).
TEST(LanguageTableTest, EveryBuiltInEntryIsFoundWithItsText) {
  LanguageTable table;
  table.LoadLanguage("");
  // Carried across rows; it stays empty until the first group marker.
  std::string_view group;
  for (const LanguagePair& pair : EnglishTable()) {
    // Stops at the end marker, as LoadPairs ignores rows after "_End_".
    if (pair.key == kEndMarker) break;
    if (pair.key == kGroupMarker) {
      group = pair.text;
      continue;
    }
    EXPECT_FALSE(pair.text.empty()) << group << " / " << pair.key;
    EXPECT_EQ(table.LookupText(group, pair.key), pair.text) << group << " / " << pair.key;
  }
}

TEST(LanguageTableTest, BuildsFromPairsLikeTheBuiltInLayout) {
  // Expected outcomes: "Orphan" stands before any group and is reachable under no group name.
  // "Shared" gives "a", so the later row wins within a group. "Empty" has no entries. The repeated
  // "one" block is dropped entirely, so even its new key "Only Here" misses. "After" follows the
  // end marker and is never loaded.
  const LanguagePair pairs[] = {
      {"Orphan", "before any group"},
      {"_group_", "One"},  // markers count in any letter case
      {"Key", "first"},
      {"Shared", "b"},
      {"Shared", "a"},
      {"_GROUP_", "Empty"},
      {"_GROUP_", "one"},  // a repeated group name is shadowed by the first
      {"Key", "second"},
      {"Only Here", "shadowed"},
      {"_GROUP_", "Two"},
      {"Key", "two"},
      {"_End_", ""},
      {"After", "end"},
  };
  LanguageTable table;
  table.LoadPairs(pairs, "");
  const LookupCase cases[] = {
      {"One", "Key", "first"},          {"One", "Only Here", kNoStringError},
      {"One", "Shared", "a"},           {"Two", "Key", "two"},
      {"Empty", "Key", kNoStringError}, {"One", "Orphan", kNoStringError},
      {"", "Orphan", kNoStringError},   {"Two", "After", kNoStringError},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(table.LookupText(c.group, c.key), c.expected) << c.group << " / " << c.key;
  }
}

// Each test gets its own file named after the test, so tests never read each other's override.
class LanguageOverrideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::path(::testing::TempDir()) /
            (std::string("language_override_") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
  }
  // For a file that was never written, std::filesystem::remove just returns false.
  void TearDown() override { std::filesystem::remove(path_); }

  void WriteFile(std::string_view bytes) {
    // Binary mode keeps the BOM and CR LF bytes exactly as given.
    std::ofstream out(path_, std::ios::binary);
    out << bytes;
  }

  std::filesystem::path path_;
};

TEST_F(LanguageOverrideTest, ReplacesOnlyTheKeysTheFileNames) {
  // The file covers several cases. A UTF-8 BOM and a blank line come first. The section "[msg]" is
  // matched without letter case. The value "=   Fehler  " is trimmed to "Fehler". A key unknown to
  // the built-in table is not added. Groups the file does not name keep their built-in texts.
  WriteFile(
      "\xEF\xBB\xBF\r\n"
      "[msg]\r\n"
      "error =   Fehler  \r\n"
      "Not In Table = ignored\r\n"
      "[About]\r\n"
      "TITLE = \xC3\x9C"
      "ber...\r\n");
  LanguageTable table;
  table.LoadLanguage(path_.string());
  const LookupCase cases[] = {
      {"Msg", "Error", "Fehler"},
      {"Msg", "Warning", "Warning"},
      {"Msg", "Not In Table", kNoStringError},
      {"About", "Title",
       "\xC3\x9C"
       "ber..."},
      {"Preferences", "Title", "Preferences..."},
      {"Menu", "File", "File"},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(table.LookupText(c.group, c.key), c.expected) << c.group << " / " << c.key;
  }
}

TEST_F(LanguageOverrideTest, MissingOrUnreadableFileLeavesBuiltInTexts) {
  // Never written, and a folder, which opens but cannot be read.
  for (const std::string& path : {path_.string(), path_.parent_path().string()}) {
    LanguageTable table;
    table.LoadLanguage(path);
    EXPECT_EQ(table.LookupText("Msg", "Error"), "Error") << path;
    EXPECT_EQ(table.LookupText("Dialog", "Import Progress"), "Importing") << path;
  }
}

TEST_F(LanguageOverrideTest, ReloadingWithoutOverrideRestoresBuiltIns) {
  WriteFile("[Msg]\r\nError = Fehler\r\n");
  LanguageTable table;
  table.LoadLanguage(path_.string());
  ASSERT_EQ(table.LookupText("Msg", "Error"), "Fehler");
  // Reloading with an empty path drops the earlier override instead of keeping it.
  table.LoadLanguage("");
  EXPECT_EQ(table.LookupText("Msg", "Error"), "Error");
}

}  // namespace
}  // namespace pictorix
