/*
 * Checks how Settings are saved to and loaded from an INI file: the exact bytes for the defaults,
 * which keys are written, a round trip of every table entry, the migrations keyed on the CFG
 * layout version, lenient reading of hand-edited files, window geometry fallback and clamping, and
 * a failed save. The fixture keeps a temporary folder. WindowDefaults points default settings at
 * config.ini there, and LoadFrom writes raw bytes to that file and loads a fresh Settings from it.
 * SettingsTable drives the round trip through SetSettingFromText and SettingToText.
 */
#include "settings/config_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "settings/settings_table.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

// Ends every line with CR LF, as the saved file does; an empty first entry gives the leading blank
// line.
std::string JoinCrLf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (auto line : lines) (text += line) += "\r\n";
  return text;
}

class ConfigFileTest : public ::testing::Test {
 protected:
  // Defaults whose configPath is inside the temporary folder, so SaveSettings writes there.
  Settings WindowDefaults() {
    Settings s;
    SetDefaults(s, false);
    s.configPath = dir.File("config.ini");
    return s;
  }
  // Replaces config.ini with exactly these bytes and loads into a fresh Settings, so only what the
  // loader fills in is set.
  Settings LoadFrom(std::string_view bytes) {
    testing::WriteBytes(dir.File("config.ini"), bytes);
    Settings s;
    s.configPath = dir.File("config.ini");
    LoadSettings(s);
    return s;
  }
  testing::TempDir dir;
};

TEST_F(ConfigFileTest, DefaultFileIsByteExact) {
  Settings s = WindowDefaults();
  // Fixed timestamps keep the byte comparison independent of the clock.
  s.updateDate = 1700000000;
  s.customTimestamp = 1700000001;
  ASSERT_TRUE(SaveSettings(s));
  const std::string bytes = testing::ReadBytes(s.configPath);
  // Checked first, so a wrong start shows plainly: the UTF-8 byte-order mark, a blank line, then
  // [General] with layout version 19.
  EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF\r\n[General]\r\nCFG = 19\r\n"));
  // Every group closes with a "; " line. [Window] is filled because Save Window Position is 1.
  // Floats have six decimals and colours six hex digits. Of the per-format keys, only those for
  // tiff input and jpg output appear.
  const std::string expected =
      "\xEF\xBB\xBF" +
      JoinCrLf({"",
                "[General]",
                "CFG = 19",
                "Language = en",
                "Update Range = 2",
                "Update Date = 1700000000",
                "Save Window Position = 1",
                "; ",
                "[Window]",
                "IsMaximized = 0",
                "Width = 510",
                "Height = 330",
                "X = 100",
                "Y = 100",
                "; ",
                "[Interface]",
                "UI Theme = handdrawn",
                "UI Size = 2",
                "; ",
                "[Input]",
                "Format = tiff",
                "TIFF Frame Loading = 0",
                "TIFF Orientation = 1",
                "; ",
                "[Output]",
                "Format = jpg",
                "JPG BPP = 0",
                "JPG Quality = 95",
                "JPG Chroma = 0",
                "JPG Save As = 0",
                "; ",
                "[Transform]",
                "Do Image Rotation = 0",
                "Image Rotation Type = 0",
                "Image Rotation = 0",
                "Image Rotation Back Color = 000000",
                "Do Image Resize = 0",
                "Image Width = 0",
                "Image Width Unit = 0",
                "Image Height = 0",
                "Image Height Unit = 0",
                "Keep Aspect Ratio = 1",
                "Image Resize Type = 0",
                "Image Resize Algorithm = 3",
                "Do Image Flip Horizontal = 0",
                "Do Image Flip Vertical = 0",
                "; ",
                "[Adjustment]",
                "Do Image Color Correction = 0",
                "Image Brightness = 0",
                "Image Contrast = 0",
                "Image Gamma = 1.000000",
                "Image Invert = 0",
                "Do Image Greyscale = 0",
                "Do Image Threshold = 0",
                "Image Threshold = 0",
                "Do Image Dither = 0",
                "Image Dither Algorithm = 0",
                "; ",
                "[Frame]",
                "Do Frame = 0",
                "Solid Left = 0",
                "Solid Right = 0",
                "Solid Top = 0",
                "Solid Bottom = 0",
                "Solid Left Color = 000000",
                "Solid Right Color = 000000",
                "Solid Top Color = 000000",
                "Solid Bottom Color = 000000",
                "Solid Opacity = 255",
                "; ",
                "[Watermark]",
                "Do Watermark = 0",
                "Text = Copyright \xC2\xA9 2009-2026 Veltrano Software",
                "Fonts = Arial,Tahoma,Verdana",
                "Font = Arial",
                "Font Size = 14",
                "Font Leading = 0",
                "Font Colors = 000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF",
                "Font Color = FFFFFF",
                "Font Style = 0",
                "Font Effect = 0",
                "Text Antialiasing = 0",
                "Text Alignment = 0",
                "Text Padding = 0",
                "Text Opacity = 255",
                "Back Colors = 000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF",
                "Back Color = 000000",
                "Back Opacity = 1",
                "Text Boundary = 0",
                "Text Position = 8",
                "Text X Offset = 10",
                "Text Y Offset = 10",
                "Text Rotation = 0",
                "Text Size = 0",
                "Text Scale = 10",
                "Image = ",
                "Image Greyscale = 0",
                "Image Opacity = 255",
                "Image Boundary = 0",
                "Image Position = 8",
                "Image X Offset = 10",
                "Image Y Offset = 10",
                "Image Rotation = 0",
                "Image Size = 0",
                "Image Scale = 10",
                "; ",
                "[Advanced]",
                "Filename Mask = %filename%.%ext%",
                "File Timestamp = 0",
                "Custom Timestamp = 1700000001",
                "Out Folders History = 1",
                "Out Folders Number = 5",
                "Keep Subfolders = 1",
                "Existing Outputs = 0",
                "; ",
                "[File]",
                "Recent Out Folders = ",
                "; "});
  EXPECT_EQ(bytes, expected);
}

TEST_F(ConfigFileTest, WindowKeysOnlyWhenThePositionIsSaved) {
  Settings s = WindowDefaults();
  s.saveWindowPosition = 0;
  s.width = 800;
  ASSERT_TRUE(SaveSettings(s));
  const std::string bytes = testing::ReadBytes(s.configPath);
  // With the position not saved, [Window] holds only its closing line, so the width of 800 never
  // reaches the file.
  EXPECT_NE(bytes.find("[Window]\r\n; \r\n[Interface]"), std::string::npos);
  // Loading that file falls back to the loader's geometry.
  Settings loaded = LoadFrom(bytes);
  // 510 and 100 are the loader's own values, not the 800 that was set.
  EXPECT_EQ(loaded.width, 510);
  EXPECT_EQ(loaded.x, 100);
}

// Every setting, given a value unlike its default, comes back from the file unchanged; the
// per-format keys the product does not offer are not written and come back as defaults.
TEST_F(ConfigFileTest, EverySettingSurvivesSaveAndLoad) {
  Settings s = WindowDefaults();
  // n numbers the table entries, so each value differs from the defaults and from its neighbours.
  int n = 0;
  for (const SettingDef& def : SettingsTable()) {
    ++n;
    switch (def.type) {
      case SettingType::Byte:
        // Bytes get -1 to -100: entry 7 gets -(7 % 100) - 1 = -8.
        SetSettingFromText(s, def, std::to_string(-(n % 100) - 1));
        break;
      case SettingType::Int:
      case SettingType::Date:
        // Int and Date entries get 1000 + n, 1007 for entry 7.
        SetSettingFromText(s, def, std::to_string(1000 + n));
        break;
      case SettingType::Float:
        SetSettingFromText(s, def, "2.5");
        break;
      case SettingType::Text:
        // Non-ASCII UTF-8 text plus the entry number, so the encoding must survive the trip.
        SetSettingFromText(s, def, "t\xC3\xA9xt " + std::to_string(n));
        break;
    }
  }
  // Set after the loop overwrote them, so the file is layout 19 and loads without migration, and
  // so the [Window] keys are written.
  s.cfg = 19;
  s.saveWindowPosition = 1;
  ASSERT_TRUE(SaveSettings(s));
  Settings loaded;
  loaded.configPath = s.configPath;
  LoadSettings(loaded);
  Settings defaults = WindowDefaults();
  for (const SettingDef& def : SettingsTable()) {
    // A key is written when it has no format tag, when it is a tiff key of the Input group, or
    // when it is any jpg key; every other key must load back as its default.
    const bool written = def.formatTag.empty() ||
                         (def.formatTag == "tiff" && def.group == "Input") ||
                         def.formatTag == "jpg";
    const std::string want = written ? SettingToText(s, def) : SettingToText(defaults, def);
    EXPECT_EQ(SettingToText(loaded, def), want) << def.group << "/" << def.key;
  }
}

// Before layout 11, a mask is given ".%ext%", and the check is case-sensitive, since "%EXT%" gets
// it too. Before 14, RAW Load As 1 becomes 3 and 2 becomes 4, while 0 stays. TIFF Color Model = 1
// reaches tiffColorMode only below layout 19. A file with no CFG line runs all of these.
TEST_F(ConfigFileTest, MigrationsByLayoutVersion) {
  struct Case {
    const char* cfg;
    const char* mask;
    const char* rawLoadAs;
    const char* expectedMask;
    int expectedRaw;
    int expectedTiffColorMode;
  } cases[] = {
      {"CFG = 10", "%filename%_small", "1", "%filename%_small.%ext%", 3, 1},
      {"CFG = 11", "%filename%_small", "1", "%filename%_small", 3, 1},
      {"CFG = 10", "%filename%.%EXT%", "0", "%filename%.%EXT%.%ext%", 0, 1},
      {"CFG = 13", "a.%ext%", "1", "a.%ext%", 3, 1},
      {"CFG = 14", "a.%ext%", "1", "a.%ext%", 1, 1},
      {"CFG = 19", "a", "1", "a", 1, 0},
      {"", "a", "2", "a.%ext%", 4, 1},  // a missing "CFG" reads as 0: every migration runs
  };
  for (const Case& c : cases) {
    // Each file gives a layout version, a mask, a RAW load mode and TIFF Color Model = 1 under
    // [Output].
    const Settings s =
        LoadFrom(std::string("[General]\n") + c.cfg + "\n[Advanced]\nFilename Mask = " + c.mask +
                 "\n[Input]\nRAW Load As = " + c.rawLoadAs + "\n[Output]\nTIFF Color Model = 1\n");
    EXPECT_EQ(s.filenameMask, c.expectedMask) << c.cfg << " " << c.mask;
    EXPECT_EQ(s.rawLoadAs, c.expectedRaw) << c.cfg;
    EXPECT_EQ(s.tiffColorMode, c.expectedTiffColorMode) << c.cfg;
  }
}

TEST_F(ConfigFileTest, ReadsForeignFilesLeniently) {
  // Group and key names match in any case, and a lone CR ends a line. A value with a byte that is
  // not UTF-8 is read as Latin-1. Font Style 300 comes back as 44, which is 300 - 256.
  const Settings s = LoadFrom(
      "[GENERAL]\r\ncfg = 19\r\n[output]\rjpg quality = 80\rPNG Compression = 3\r"
      "[Watermark]\nText = caf\xE9\nFont Style = 300\n[Adjustment]\nImage Gamma = 1.5\n");
  EXPECT_EQ(s.jpgQuality, 80);
  // PNG Compression is read even though png is not an offered format.
  EXPECT_EQ(s.pngCompression, 3);
  EXPECT_EQ(s.text, "caf\xC3\xA9");
  EXPECT_EQ(s.fontStyle, 44);
  EXPECT_FLOAT_EQ(s.imageGamma, 1.5f);
  EXPECT_EQ(s.updateRange, 2);  // missing keys take the loader's defaults
  ASSERT_TRUE(SaveSettings(s));
  const std::string bytes = testing::ReadBytes(s.configPath);
  // It is not written back, since only offered formats' keys are saved.
  EXPECT_EQ(bytes.find("PNG Compression"), std::string::npos);
  // Saving again normalises the values: the float gets six decimals and the Latin-1 text is
  // written as UTF-8.
  EXPECT_NE(bytes.find("Image Gamma = 1.500000\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("Font Style = 44\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("Text = caf\xC3\xA9\r\n"), std::string::npos);
}

TEST_F(ConfigFileTest, MissingOrUnreadableFileGivesCentredWindowDefaults) {
  // A folder where the file should be opens but cannot be read.
  for (const std::string& path : {dir.File("absent.ini"), dir.Path()}) {
    Settings s;
    s.configPath = path;
    // On a 1920 x 1080 desktop the 510-wide default window is centred: (1920 - 510) / 2 = 705.
    LoadSettings(s, {1920, 1080});
    // The layout version and other settings still take their defaults.
    EXPECT_EQ(s.cfg, 19) << path;
    EXPECT_EQ(s.x, 705) << path;
    EXPECT_EQ(s.keepAspectRatio, 1) << path;
  }
}

TEST_F(ConfigFileTest, WindowSizeIsClampedToTheDesktopWhenRead) {
  // Read from "X = 40" and "Y = 30"; a side cut to the desktop starts at its edge.
  const struct {
    const char* width;
    const char* height;
    DesktopExtent desktop;
    int32_t expectedWidth, expectedHeight, expectedX, expectedY;
  } cases[] = {
      {"1000000000", "1000000000", {1920, 1080}, 1920, 1080, 0, 0},
      {"700", "2000000", {1920, 1080}, 700, 1080, 40, 0},
      {"700", "500", {1920, 1080}, 700, 500, 40, 30},
      {"1920", "1080", {1920, 1080}, 1920, 1080, 40, 30},
      {"1000000000", "500", {}, 1000000000, 500, 40, 30},  // no desktop known: nothing to clamp to
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    testing::WriteBytes(dir.File("config.ini"), std::string("[Window]\nWidth = ") + c.width +
                                                    "\nHeight = " + c.height +
                                                    "\nX = 40\nY = 30\n");
    Settings s;
    s.configPath = dir.File("config.ini");
    LoadSettings(s, c.desktop);
    EXPECT_EQ(s.width, c.expectedWidth);
    EXPECT_EQ(s.height, c.expectedHeight);
    EXPECT_EQ(s.x, c.expectedX);
    EXPECT_EQ(s.y, c.expectedY);
  }
}

TEST_F(ConfigFileTest, UnwritableTargetLeavesEverythingAsItWas) {
  // A path below a regular file can never be created, even by root.
  testing::WriteBytes(dir.File("blocker"), "x");
  Settings s = WindowDefaults();
  s.configPath = dir.File("blocker/config.ini");
  // The save fails because a file stands where the folder should be.
  EXPECT_FALSE(SaveSettings(s));
  // The blocking file keeps its contents.
  EXPECT_EQ(testing::ReadBytes(dir.File("blocker")), "x");
}

}  // namespace
}  // namespace pictorix
