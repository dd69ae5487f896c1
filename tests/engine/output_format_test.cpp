/*
 * Tests for SaveFlagsFor, which turns the format settings for an extension into FreeImage save
 * flags. Also tests PrepareOutputFormat, which fills RunState with the format id, output depth,
 * automatic flag, save flags and the lowercased extension. Each case starts from DefaultSettings
 * and changes only the fields it names.
 */
#include "engine/encode/output_format.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine_test_support.h"

namespace pictorix {
namespace {

struct FlagCase {
  const char* extension;
  // Edits the default settings before the flags are computed.
  std::function<void(Settings&)> change;
  int32_t flags;
};

// The numbers are FreeImage's flag values, written out so that a wrong constant shows.
TEST(SaveFlagsFor, EveryFormatAndValue) {
  // Each lambda uses the comma operator, so both assignments run. Values outside the known ones
  // fall back: bmpCompression 2 and exrCompression 5 give 0, jpgSaveAs 4 matches the default, and
  // pngCompression 4 drops the level but keeps interlacing. tiffColorMode 1 adds 1 to the flags,
  // while 2 adds nothing.
  const FlagCase cases[] = {
      {"jpg", [](Settings&) {}, 95 | 0x10000},
      {"jpg", [](Settings& s) { s.jpgQuality = 80, s.jpgChroma = 1; }, 80 | 0x8000},
      {"jpg", [](Settings& s) { s.jpgChroma = 2, s.jpgSaveAs = 1; }, 95 | 0x4000 | 0x40000},
      {"jpg", [](Settings& s) { s.jpgChroma = 3, s.jpgSaveAs = 2; }, 95 | 0x1000 | 0x20000},
      {"jpg", [](Settings& s) { s.jpgChroma = 4, s.jpgSaveAs = 3; }, 95 | 0x2000},
      {"jpg", [](Settings& s) { s.jpgSaveAs = 4; }, 95 | 0x10000},
      {"bmp", [](Settings&) {}, 0},
      {"bmp", [](Settings& s) { s.bmpCompression = 1; }, 1},
      {"bmp", [](Settings& s) { s.bmpCompression = 2; }, 0},
      {"exr", [](Settings&) {}, 2},
      {"exr", [](Settings& s) { s.exrCompression = 1; }, 4},
      {"exr", [](Settings& s) { s.exrCompression = 2; }, 8},
      {"exr", [](Settings& s) { s.exrCompression = 3; }, 16},
      {"exr", [](Settings& s) { s.exrCompression = 4; }, 32},
      {"exr", [](Settings& s) { s.exrCompression = 5; }, 0},
      {"jxr", [](Settings&) {}, 100},
      {"png", [](Settings&) {}, 0x100},
      {"png", [](Settings& s) { s.pngCompression = 1; }, 1},
      {"png", [](Settings& s) { s.pngCompression = 2, s.pngInterlaced = 1; }, 6 | 0x200},
      {"png", [](Settings& s) { s.pngCompression = 3; }, 9},
      {"png", [](Settings& s) { s.pngCompression = 4, s.pngInterlaced = 1; }, 0x200},
      {"tga", [](Settings&) {}, 0},
      {"tga", [](Settings& s) { s.tgaCompression = 1; }, 2},
      {"tiff", [](Settings&) {}, 0x800},
      {"tiff", [](Settings& s) { s.tiffCompression = 1; }, 0x1000},
      {"tiff", [](Settings& s) { s.tiffCompression = 2; }, 0x2000},
      {"tiff", [](Settings& s) { s.tiffCompression = 3; }, 0x100},
      {"tiff", [](Settings& s) { s.tiffCompression = 4; }, 0x200},
      {"tiff", [](Settings& s) { s.tiffCompression = 5; }, 0x400},
      {"tiff", [](Settings& s) { s.tiffCompression = 6, s.tiffColorMode = 1; }, 0x4000 | 1},
      {"tiff", [](Settings& s) { s.tiffCompression = 7; }, 0x8000},
      {"tiff", [](Settings& s) { s.tiffCompression = 8; }, 0x10000},
      {"tiff", [](Settings& s) { s.tiffCompression = 9, s.tiffColorMode = 2; }, 0},
      {"webp", [](Settings&) {}, 0x100},
      {"webp", [](Settings& s) { s.webpQuality = 75; }, 75},
  };
  for (const FlagCase& c : cases) {
    Settings settings = testing::DefaultSettings();
    c.change(settings);
    EXPECT_EQ(SaveFlagsFor(settings, c.extension), c.flags) << c.extension << " " << c.flags;
  }
  const Settings defaults = testing::DefaultSettings();
  // Formats with no options, and an unknown extension, give 0.
  for (const char* extension : {"gif", "hdr", "ico", "j2k", "jng", "jp2", "pbm", "pfm", "pgm",
                                "ppm", "wbmp", "xpm", "nope"}) {
    EXPECT_EQ(SaveFlagsFor(defaults, extension), 0) << extension;
  }
}

TEST(PrepareOutputFormat, TakesIdDepthAndFlagsFromTheFormat) {
  Settings settings = testing::DefaultSettings();
  settings.tiffBpp = 24;
  settings.pngBpp = 8;
  settings.pngCompression = 3;
  struct Case {
    const char* extension;
    int32_t formatId, depth;
    bool automatic;
    int32_t flags;
  };
  // tiff and png take their depth from tiffBpp and pngBpp, so they are not automatic; jpg has
  // depth 0 and is automatic. An unknown extension gets id -1, depth 0 and no flags.
  const Case cases[] = {
      {"jpg", 2, 0, true, 95 | 0x10000},
      {"tiff", 18, 24, false, 0x800},
      {"PNG", 13, 8, false, 9},
      {"xyz", -1, 0, true, 0},
  };
  for (const Case& c : cases) {
    RunState state;
    PrepareOutputFormat(settings, state, c.extension);
    EXPECT_EQ(state.formatId, c.formatId) << c.extension;
    EXPECT_EQ(state.outputDepth, c.depth) << c.extension;
    EXPECT_EQ(state.automaticDepth, c.automatic) << c.extension;
    EXPECT_EQ(state.saveFlags, c.flags) << c.extension;
  }
  RunState state;
  // Extensions match regardless of case and are stored in lowercase.
  PrepareOutputFormat(settings, state, "PNG");
  EXPECT_EQ(state.outputExtension, "png");
}

}  // namespace
}  // namespace pictorix
