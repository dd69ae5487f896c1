/*
 * Checks how themes are read: ThemeValue looks up a section and key in the text of a theme.cfg,
 * and the ThemeFolder fixture writes zip archives into a temporary folder so ListThemes and
 * LoadTheme can be tested over them. LoadTheme fills the menu, toolbar and button maps of an
 * IconSets from the named theme, or from another installed one if that theme is gone. The last
 * test runs every installed theme at every UI size against the lists of picture keys, and checks
 * the built-in pictures too.
 */
#include "ui/main/theme.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings.h"
#include "support/temp_dir.h"
#include "ui/main/icon_keys.h"
#include "ui_test_support.h"

namespace pictorix {
namespace {

using testing::PngBytes;
using testing::TempDir;

TEST(ThemeValue, FindsKeysAsThemeFilesWriteThem) {
  // Lines end in CRLF, and the last line has no line end, so that case is covered too.
  const std::string cfg =
      "[Theme]\r\nName = Blue Sky \r\n[Buttons]\r\nconvert=big.png\r\n"
      "[Icons]\r\nNewer=other\r\nNew=new\r\nCopy= \tcopy.PNG\t =x\r\nLast=end";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // The cases below show the rules. Section and key match in any letter case. The first line whose
  // name starts with the key wins, so "New" gets the "Newer" value. Only the text between the
  // first and second '=' is kept, with spaces and tabs trimmed. A key in another section gives an
  // empty string.
  const Case cases[] = {
      {"Theme", "Name", "Blue Sky"},
      {"Buttons", "Convert", "big.png"},  // key in another letter case
      {"ICONS", "newer", "other"},
      {"Icons", "New", "other"},      // a prefix finds the first of two lines
      {"Icons", "Copy", "copy.PNG"},  // spaces, then tabs trimmed; second field only
      {"Icons", "Last", ""},          // last line without a line end
      {"Buttons", "New", ""},         // key of another section
      {"Missing", "Name", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThemeValue(cfg, c.section, c.key), c.value) << c.section << "/" << c.key;
  }
  // Spaces and tabs go from both ends, and so do the CR and LF of a line end, as the second check
  // shows.
  EXPECT_EQ(TrimThemeValue(" \tvalue\t "), "value");
  EXPECT_EQ(TrimThemeValue("\ta b\r\n"), "a b");
}

// Each test gets its own folder, which the archives are written into and the theme lists read
// from.
class ThemeFolder : public ::testing::Test {
 protected:
  // The picture map is taken by value, so adding theme.cfg does not touch the caller's map; a
  // failed write is reported, but the path is still returned.
  std::string Write(const std::string& name, const std::string& cfg, ThemeEntries pictures) {
    pictures["theme.cfg"] = cfg;
    const std::string path = dir.Path() + name + ".zip";
    EXPECT_TRUE(WriteThemeArchive(path, pictures));
    return path;
  }
  std::vector<std::string> Folders() const { return {dir.Path()}; }

  TempDir dir;
};

TEST_F(ThemeFolder, LoadsThePicturesTheThemeNames) {
  Write("test",
        "[Theme]\r\nName=Test\r\n[Buttons]\r\nconvert=button.png\r\n"
        "[Icons]\r\nCopy=copy.png\r\nNew=new\r\nDelete=del",
        {{"button.png", PngBytes(80, 80, Qt::red)},
         {"copy.png", PngBytes(20, 20, Qt::green)},
         {"new_16.png", PngBytes(16, 16, Qt::blue)},
         {"new_48.png", PngBytes(48, 48, Qt::yellow)},
         {"del_16.png", PngBytes(16, 16, Qt::black)}});
  Settings settings;
  settings.uiTheme = "test";
  // At size 3 the test expects the 48-pixel entry on the toolbar, while menus still take the
  // 16-pixel one.
  settings.uiSize = 3;
  IconSets icons;
  const QImage placeholder(1, 1, QImage::Format_ARGB32);
  // "Delete" is the unterminated last line of the cfg, so this 1x1 picture shows whether LoadTheme
  // left the old entry alone.
  icons.menu["Delete"] = placeholder;

  LoadTheme(settings, ListThemes(Folders()), Folders(), {true, true, true}, icons);

  EXPECT_EQ(icons.buttons["Convert"].size(), QSize(80, 80));
  EXPECT_EQ(icons.buttons["Convert"].pixelColor(0, 0), QColor(Qt::red));
  // A ".png" value serves every size; other values name one entry per size.
  EXPECT_EQ(icons.menu["Copy"].size(), QSize(20, 20));
  EXPECT_EQ(icons.toolbar["Copy"].size(), QSize(20, 20));
  EXPECT_EQ(icons.menu["New"].pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(icons.toolbar["New"].size(), QSize(48, 48));
  // The unterminated last line gives no value: the old picture stays.
  EXPECT_EQ(icons.menu["Delete"].size(), QSize(1, 1));
  // A key the cfg does not name adds no entry at all.
  EXPECT_EQ(icons.menu.count("Help"), 0u);
}

TEST_F(ThemeFolder, ListsThemesByTheNameInTheFirst255Bytes) {
  Write("early", "[Theme]\r\nName=Early Bird\r\n", {});
  // The 260 semicolons push "[Theme]" past the first 255 bytes, so this theme is listed but its
  // name comes back empty.
  Write("late", std::string(260, ';') + "\r\n[Theme]\r\nName=Late\r\n", {});
  const ThemeList list = ListThemes(Folders());
  ASSERT_EQ(list.displayNames.size(), 2u);
  EXPECT_EQ(list.displayNames.at("early"), "Early Bird");
  EXPECT_EQ(list.displayNames.at("late"), "");
  EXPECT_EQ(list.current, "late");
  // For a theme that is not installed, the name is returned unchanged.
  EXPECT_EQ(ThemeDisplayName(Folders(), "gone"), "gone");
}

TEST_F(ThemeFolder, AMissingThemeFallsBackToAnInstalledOne) {
  Write("alpha", "[Theme]\r\nName=A\r\n[Icons]\r\nNew=n.png\r\n",
        {{"n.png", PngBytes(16, 16, Qt::red)}});
  Write("beta", "[Theme]\r\nName=B\r\n[Icons]\r\nNew=n.png\r\n",
        {{"n.png", PngBytes(16, 16, Qt::green)}});
  Settings settings;
  settings.uiTheme = "deleted";
  IconSets icons;
  // "deleted" is not installed, so settings.uiTheme is rewritten to an installed theme and the
  // pictures come from it.
  LoadTheme(settings, ListThemes(Folders()), Folders(), {false, true, false}, icons);
  EXPECT_EQ(settings.uiTheme, "beta");
  EXPECT_EQ(icons.menu["New"].pixelColor(0, 0), QColor(Qt::green));

  // No theme at all: nothing changes, silently.
  TempDir empty;
  settings.uiTheme = "deleted";
  // With no theme to fall back to, the setting stays as it was.
  LoadTheme(settings, ListThemes({empty.Path()}), {empty.Path()}, {true, true, true}, icons);
  EXPECT_EQ(settings.uiTheme, "deleted");
}

// Runs against the installed graphics folder, so adding a theme or a picture key without every
// file makes this fail.
TEST(FactoryThemes, EveryThemeAndTheBuiltInPicturesHaveEveryPictureAtEverySize) {
  const std::vector<std::string> folders{PICTORIX_GFX_DIR};
  const ThemeList themes = ListThemes(folders);
  ASSERT_GE(themes.displayNames.size(), 2u);
  ASSERT_TRUE(themes.displayNames.count("handdrawn"));  // the default of "UI Theme"
  for (const auto& [name, displayName] : themes.displayNames) {
    EXPECT_FALSE(displayName.empty()) << name;
    for (int uiSize = 0; uiSize <= 4; ++uiSize) {
      Settings settings;
      settings.uiTheme = name;
      settings.uiSize = uiSize;
      IconSets icons;
      LoadTheme(settings, themes, folders, {true, true, true}, icons);
      const int pixels = IconPixels(uiSize);
      for (const char* key : kIconPictureKeys) {
        // The maps' operator[] adds an empty image for a missing key, which then fails the size
        // check instead of being skipped.
        EXPECT_EQ(icons.menu[key].size(), QSize(16, 16)) << name << " " << key;
        EXPECT_EQ(icons.toolbar[key].size(), QSize(pixels, pixels)) << name << " " << key;
      }
      for (const char* key : kButtonPictureKeys) {
        EXPECT_FALSE(icons.buttons[key].isNull()) << name << " " << key;
      }
    }
  }
  IconSets builtIn;
  LoadBuiltInPictures(IconPixels(2), builtIn);
  EXPECT_EQ(builtIn.banner.size(), QSize(360, 40));
  EXPECT_EQ(builtIn.logo.size(), QSize(270, 75));
  // Each map holds exactly one entry per key, with no extra ones.
  EXPECT_EQ(builtIn.menu.size(), kIconPictureKeys.size());
  EXPECT_EQ(builtIn.toolbar.size(), kIconPictureKeys.size());
  EXPECT_EQ(builtIn.buttons.size(), kButtonPictureKeys.size());
}

}  // namespace
}  // namespace pictorix
