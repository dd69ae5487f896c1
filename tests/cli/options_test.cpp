/*
 * Tests the command-line option layer: splitting a parameter into a name and a value, reading
 * integers and decimals, and ReadOptions, which writes into a Settings and a CommandLineOptions
 * and returns an error text. The ReadOptionsTest fixture sets command-line defaults once per test,
 * clears the options before every read and writes profile files into a temporary folder. Because
 * settings carry over between reads within one test, later reads there build on earlier ones. The
 * last tests check the settings table: which options switch a stage on, and that every option name
 * is unique and found again by both option and profile-key lookup.
 */
#include "cli/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <set>

#include "settings/settings_table.h"
#include "settings/text_case.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

// The name is the trimmed, upper-cased text before the first "=", and the value is everything
// after it, so "--wm-text=a=b" keeps "a=b". Without "=" the value is the whole parameter. A text
// that does not start with "-" gets an empty name. Short options are never split: "-i=a.tif" keeps
// the whole text as both name and value.
TEST(OptionNameAndValue, SplitParameters) {
  struct Case {
    const char* parameter;
    const char* name;
    const char* value;
  } cases[] = {
      {"-i", "-I", "-i"},
      {"--jpg-quality=95", "--JPG-QUALITY", "95"},
      {"-i=a.tif", "-I=A.TIF", "-i=a.tif"},
      {"photo.tif", "", "photo.tif"},
      {"  --Output=/Out  ", "--OUTPUT", "/Out"},
      {"--wm-text=a=b", "--WM-TEXT", "a=b"},
      {"--quiet", "--QUIET", "--quiet"},
      {"--input=", "--INPUT", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OptionName(c.parameter), c.name) << c.parameter;
    EXPECT_EQ(OptionValue(c.parameter), c.value) << c.parameter;
  }
}

TEST(OptionReaders, IntegerAndDecimal) {
  struct IntCase {
    const char* text;
    int32_t value;
  } ints[] = {{"95", 95},  {"  -50", -50}, {"+7x", 7}, {"$5A", 90}, {"$ff", 255},     {"%101", 5},
              {"%102", 2}, {"-$10", -16},  {"abc", 0}, {"", 0},     {"4294967296", 0}};
  // Leading spaces and a sign are allowed, "$" starts hex and "%" starts binary, and reading stops
  // at the first character that does not fit: "%102" reads "%10" and gives 2, and "+7x" gives 7.
  // Empty text, text that is not a number and a value past 32 bits all give 0.
  for (const IntCase& c : ints) EXPECT_EQ(ParseOptionInteger(c.text), c.value) << c.text;
  EXPECT_FLOAT_EQ(ParseOptionDecimal("1.8"), 1.8f);
  EXPECT_FLOAT_EQ(ParseOptionDecimal(" 0.01"), 0.01f);
  EXPECT_FLOAT_EQ(ParseOptionDecimal("-2.5"), -2.5f);
  EXPECT_EQ(ParseOptionDecimal("abc"), 0.0f);
  // Infinity and NaN spellings are accepted as they are, not rejected.
  EXPECT_TRUE(std::isinf(ParseOptionDecimal("+INFINITY")));
  EXPECT_TRUE(std::isnan(ParseOptionDecimal("nan")));
}

class ReadOptionsTest : public ::testing::Test {
 protected:
  // Runs only once per test, so settings changed by one Read are still there for the next one.
  ReadOptionsTest() { SetDefaults(settings, true); }
  std::string Read(std::vector<std::string> parameters) {
    // Options are cleared before each read, so ignored parameters, flags and errors never leak
    // from an earlier read.
    options = {};
    ReadOptions(parameters, settings, options);
    return options.error;
  }
  std::string Profile(std::string_view text) {
    // Each call overwrites the same p.ini, so a profile must be read before the next one is
    // written.
    const std::string path = dir.File("p.ini");
    testing::WriteBytes(path, text);
    return path;
  }
  Settings settings;
  CommandLineOptions options;
  testing::TempDir dir;
};

TEST_F(ReadOptionsTest, ValuesSideEffectsAndErrors) {
  // Unknown options and stray words give no error; they are collected in ignored. The later
  // "--width=1024" overrides 800. "$5A" is read as hex, giving 90.
  EXPECT_EQ(Read({"-i",
                  "a.tif",
                  "--jpg-quality=50",
                  "--rotation=$5A",
                  "--brightness=-50",
                  "--jpg-chroma= medium ",
                  "--flip-horizontal=no",
                  "--wm-image=\"logo.png\"",
                  "--wm-text=Sample",
                  "--width=800",
                  "--width=1024",
                  "--no-subfolders",
                  "--gamma=1.8",
                  "-Q",
                  "--Debug",
                  "-x",
                  "stray",
                  "-h",
                  "--Jobs=3",
                  "--file-timeout=$10",
                  "--memory-limit=-1"}),
            "");
  EXPECT_TRUE(options.consoleMode);
  EXPECT_EQ(options.input, "a.tif");
  EXPECT_EQ(options.ignored, (std::vector<std::string>{"-x", "stray", "-h"}));
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.debug);
  EXPECT_EQ(settings.jpgQuality, 50);
  EXPECT_EQ(settings.imageRotation, 90);
  EXPECT_EQ(settings.doImageRotation, 1);
  EXPECT_EQ(settings.imageBrightness, -50);
  EXPECT_EQ(settings.doImageColorCorrection, 1);
  EXPECT_EQ(settings.jpgChroma, 2);
  EXPECT_EQ(settings.doImageFlipHorizontal, 1);
  EXPECT_EQ(settings.image, "logo.png");
  EXPECT_EQ(settings.doWatermark, 1);  // the later text watermark wins
  EXPECT_EQ(settings.imageWidth, 1024);
  EXPECT_EQ(settings.doImageResize, 1);
  EXPECT_EQ(settings.keepSubfolders, 0);
  EXPECT_FLOAT_EQ(settings.imageGamma, 1.8f);
  // Read as given; the console run judges them.
  EXPECT_EQ(options.helpers.jobs, 3);
  EXPECT_EQ(options.helpers.fileTimeoutSeconds, 16);
  EXPECT_EQ(options.helpers.memoryLimitMb, -1);
  // Resets only the gamma on top of the settings left by the read above.
  EXPECT_EQ(Read({"--gamma=0.0099999"}), "");
  EXPECT_EQ(settings.imageGamma, 0.0099999f);  // as read, not rounded to six decimals

  // Every option that needs a value fails when the value is empty or missing, including the short
  // form "-i" at the end of the list.
  struct ErrorCase {
    std::vector<std::string> parameters;
    const char* error;
  } errors[] = {
      {{"-i"}, "Incorrect number of parameters"},
      {{"-i", "-o", "out"}, "Incorrect number of parameters"},
      {{"--input="}, "Incorrect number of parameters"},
      {{"--input"}, "Incorrect number of parameters"},
      {{"-i", "a.tif", "--jpg-quality", "95"}, "Incorrect number of parameters"},
      {{"--width="}, "Incorrect number of parameters"},
      {{"--jobs"}, "Incorrect number of parameters"},
      {{"--file-timeout="}, "Incorrect number of parameters"},
      {{"--profile=" + dir.File("none.ini")}, "Invalid profile file"},
      // Only regular files of a profile's size are read: these would exhaust memory or hang.
      {{"--profile=/dev/zero"}, "Invalid profile file"},
      {{"--profile=" + dir.File("fifo.ini")}, "Invalid profile file"},
      {{"--profile=" + dir.File("huge.ini")}, "Invalid profile file"},
      {{"--profile=" + dir.Path()}, "Invalid profile file"},
  };
  // The FIFO and the oversized profile are created here, after the case list only named their
  // paths; 2 << 20 makes about 2 MiB of filler.
  ASSERT_EQ(mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
  testing::WriteBytes(dir.File("huge.ini"), "[CLI]\n" + std::string(2 << 20, ';'));
  // The first parameter labels a failing case.
  for (const ErrorCase& c : errors) EXPECT_EQ(Read(c.parameters), c.error) << c.parameters[0];

  // "-i" takes the next parameter whole, or its text after "=".
  EXPECT_EQ(Read({"-i", "--jpg-quality=95"}), "");
  EXPECT_EQ(options.input, "95");
  // A value glued to a short option names no option at all.
  EXPECT_EQ(Read({"-iC:/a.tif"}), "");
  // No input was recognised, so console mode stays off.
  EXPECT_FALSE(options.consoleMode);
  // "-c" stores the output extension as given; a quality that is not a number becomes 0 without an
  // error.
  EXPECT_EQ(Read({"-c", "JPG", "--jpg-quality=abc"}), "");
  EXPECT_EQ(options.outputExtension, "JPG");
  EXPECT_EQ(settings.jpgQuality, 0);
}

TEST_F(ReadOptionsTest, ProfilesApplyWhereTheyStand) {
  // Starts with a UTF-8 byte-order mark and an [Other] section whose key must be skipped. Only the
  // [cli] section applies, matched without regard to case, and its keys are case-insensitive too.
  const std::string path = Profile(
      "\xEF\xBB\xBF[Other]\n--jpg-quality = 10\n"
      "[cli]\n"
      "--JPG-QUALITY = 80\n"
      "--png-interlaced = 0\n"
      "--no-subfolders = whatever\n"
      "--wm-font = \"Quoted Face\"\n"
      "--filename-mask = \"%filename% x.%ext%\"\n"
      "--fr-solid-opacity = 128\n"
      "--wm-solid-opacity = 64\n"
      "--input = /etc/\n"
      "-q = 1\n"
      "--dither = bayer8\n"
      "--jobs = 2\n"
      "--MEMORY-LIMIT = 300\n");
  // Options apply in order, so whichever of the profile and "--jpg-quality=50" comes later sets
  // the quality.
  EXPECT_EQ(Read({"--profile=" + path, "--jpg-quality=50"}), "");
  EXPECT_EQ(settings.jpgQuality, 50);
  EXPECT_EQ(Read({"--jpg-quality=50", "--profile=" + path}), "");
  EXPECT_EQ(settings.jpgQuality, 80);
  // Switch-kind keys take effect whatever their value: "0" still turns interlacing on, and
  // "whatever" still turns subfolders off.
  EXPECT_EQ(settings.pngInterlaced, 1);
  EXPECT_EQ(settings.keepSubfolders, 0);
  // Quotes around the font stay part of the value, while the filename mask loses its quotes.
  EXPECT_EQ(settings.font, "\"Quoted Face\"");
  EXPECT_EQ(settings.filenameMask, "%filename% x.%ext%");
  // "--fr-solid-opacity" has no profile key, so only the watermark opacity is set and the frame
  // stays off.
  EXPECT_EQ(settings.solidOpacity, 64);
  EXPECT_EQ(settings.doFrame, 0);
  EXPECT_EQ(settings.imageDitherAlgorithm, 2);
  EXPECT_EQ(settings.doImageDither, 1);
  EXPECT_EQ(options.helpers.jobs, 2);
  EXPECT_EQ(options.helpers.memoryLimitMb, 300);
  EXPECT_FALSE(options.consoleMode);  // a profile cannot name the input
  EXPECT_FALSE(options.quiet);

  // A profile with no [CLI] section still loads successfully but changes nothing; an empty path
  // fails.
  const std::string noCli = Profile("[General]\nCFG = 19\n");
  Settings before = settings;
  EXPECT_TRUE(LoadCliProfile(noCli, settings));
  EXPECT_EQ(settings.jpgQuality, before.jpgQuality);
  EXPECT_FALSE(LoadCliProfile("", settings));
}

TEST_F(ReadOptionsTest, OptionsThatSwitchAStageOn) {
  // Which option switches which stage on, written out once more by hand: a row that loses its
  // side effect, or gains one, shows up here.
  const std::map<std::string_view, std::pair<std::string_view, int>> expected = {
      {"--ROTATION", {"Do Image Rotation", 1}},
      {"--WIDTH", {"Do Image Resize", 1}},
      {"--HEIGHT", {"Do Image Resize", 1}},
      {"--BRIGHTNESS", {"Do Image Color Correction", 1}},
      {"--CONTRAST", {"Do Image Color Correction", 1}},
      {"--GAMMA", {"Do Image Color Correction", 1}},
      {"--INVERT", {"Do Image Color Correction", 1}},
      {"--THRESHOLD", {"Do Image Threshold", 1}},
      {"--DITHER", {"Do Image Dither", 1}},
      {"--FR-SOLID-LEFT", {"Do Frame", 1}},
      {"--FR-SOLID-RIGHT", {"Do Frame", 1}},
      {"--FR-SOLID-TOP", {"Do Frame", 1}},
      {"--FR-SOLID-BOTTOM", {"Do Frame", 1}},
      {"--WM-TEXT", {"Do Watermark", 1}},
      {"--WM-IMAGE", {"Do Watermark", 2}},
  };
  std::map<std::string_view, std::pair<std::string_view, int>> inTable;
  for (const SettingDef& def : SettingsTable()) {
    // Collects only the rows that carry a side effect, keyed by option name, to compare against
    // the hand-written map.
    if (!def.enablesKey.empty()) inTable[def.optionName] = {def.enablesKey, def.enablesValue};
  }
  EXPECT_EQ(inTable, expected);

  // Every row with a side effect, named on the command line and in a profile, switches its
  // stage on from the command-line defaults, where every stage is off.
  for (const SettingDef& def : SettingsTable()) {
    if (def.enablesKey.empty()) continue;
    const SettingDef& stage = *FindSetting(def.enablesGroup, def.enablesKey);
    const std::string option = ToLowerAscii(def.optionName);
    // Switch options take no value; every other kind gets "=1".
    const std::string value = def.optionKind == OptionValueKind::Switch ? "" : "=1";
    for (bool fromProfile : {false, true}) {
      // Settings are reset on each pass so that the stage starts off again.
      SetDefaults(settings, true);
      ASSERT_EQ(SettingToText(settings, stage), "0") << stage.key;
      const std::string parameter =
          fromProfile
              ? "--profile=" + Profile("[CLI]\n" + ToLowerAscii(def.ProfileKey()) + " = 1\n")
              : option + value;
      EXPECT_EQ(Read({parameter}), "");
      EXPECT_EQ(SettingToText(settings, stage), std::to_string(def.enablesValue))
          << parameter << " should switch on " << stage.key;
    }
  }
}

// Rows without an option name are skipped. Every named row must start with "--" and be found
// again, by exact identity, both as an option and as a profile key.
TEST(SettingsTableOptions, NamesAreUniqueAndWellFormed) {
  std::set<std::string_view> names;
  for (const SettingDef& def : SettingsTable()) {
    if (def.optionName.empty()) continue;
    EXPECT_TRUE(def.optionName.starts_with("--")) << def.optionName;
    EXPECT_TRUE(names.insert(def.optionName).second) << def.optionName;
    EXPECT_EQ(FindOption(def.optionName), &def);
    EXPECT_EQ(FindProfileKey(def.ProfileKey()), &def);
    if (def.optionKind == OptionValueKind::Keyword) {
      // A keyword option must point at a keyword table.
      EXPECT_GE(def.keywordTable, 0) << def.key;
    }
    if (!def.enablesKey.empty()) {
      // A side effect must name a setting that exists.
      EXPECT_NE(FindSetting(def.enablesGroup, def.enablesKey), nullptr) << def.key;
    }
  }
  EXPECT_EQ(FindProfileKey("--FR-SOLID-OPACITY"), nullptr);
}

}  // namespace
}  // namespace pictorix
