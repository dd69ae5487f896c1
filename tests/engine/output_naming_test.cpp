/*
 * Tests the output-naming functions. ExpandFilenameMask turns a mask and a RunState into a file
 * name, and ExpandWatermarkText does the same for watermark text. BuildOutputPath joins the output
 * folder, the kept subfolder and the name, and OutputPathProblem judges the path that results.
 * Each test starts from testing::DefaultSettings and a RunState with fixed values, sets one field,
 * and compares the result. The cases fix these rules: numbers are padded or cut to five digits,
 * text a token inserts is never expanded again, and unknown or unclosed tokens stay as written.
 */
#include "engine/output_naming.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "engine_test_support.h"

namespace pictorix {
namespace {

// One table row. The change function edits the state after NamingState fills it, so a row can
// override a single field such as the counter.
struct NameCase {
  const char* mask;
  const char* inputPath;
  std::function<void(RunState&)> change;
  const char* expected;
};

// Fixed values let expected names be written out as text. For example, randomNumber 4711 and
// counter 7 come out as "04711" and "00007" through %rnd% and %n%.
RunState NamingState(const char* inputPath) {
  RunState state;
  state.inputPath = inputPath;
  state.outputExtension = "jpg";
  state.outputDepth = 24;
  state.outputWidth = 640;
  state.outputHeight = 480;
  state.randomNumber = 4711;
  state.counter = 7;
  return state;
}

// An empty mask acts like "%filename%.%ext%". The counter case 123456 gives "12345", so longer
// numbers are cut, not widened.
TEST(ExpandFilenameMask, Tokens) {
  const auto none = [](RunState&) {};
  const NameCase cases[] = {
      {"%filename%.%ext%", "/in/Scan 01.TIF", none, "Scan 01.jpg"},
      {"", "/in/Scan 01.TIF", none, "Scan 01.jpg"},
      {"%filename[t]%_%n%.%ext[u]%", "/in/photo.tif", none, "Photo_00007.JPG"},
      {"%FILENAME[U]%-%Filename[L]%-%filename[t]%", "/in/mIxEd.tif", none, "MIXED-mixed-Mixed"},
      {"IMG_%filename[u]%", "/in/abc.tif", none, "img_ABC"},  // fixed text comes out lower case
      {"%filename%", "/in/README", none, "README"},
      {"%filename%", "/in/a.b.tif", none, "a.b"},
      {"%filename%", "/in/x.y/noext", none, "noext"},
      {"%ext%-%ext[u]%-%ext[t]%", "/in/a.tif", none, "jpg-JPG-Jpg"},
      {"%bpp%_%width%x%height%", "/in/a.tif", none, "24_640x480"},
      {"%rnd%_%n%", "/in/a.tif", none, "04711_00007"},
      {"%n%", "/in/a.tif", [](RunState& s) { s.counter = 123456; }, "12345"},
      {"%rnd%", "/in/a.tif", [](RunState& s) { s.randomNumber = 99999; }, "99999"},
      {"%n%%n%", "/in/a.tif", none, "0000700007"},
      // What a token inserts is never expanded again, whichever token comes later.
      {"%filename%.%ext%", "/in/a%N%b.tif", none, "a%N%b.jpg"},
      {"%n%%filename%", "/in/%n%pct.tif", none, "00007%n%pct"},
      {"%filename%%ext%", "/in/%ext%.tif", none, "%ext%jpg"},
      {"%filename%", "/in/Bücher ü.tif", none, "Bücher ü"},
      // Case follows Unicode in names and in the fixed text; bytes that are not UTF-8 stay.
      {"%filename[u]%", "/in/éCOLE.tif", none, "ÉCOLE"},
      {"%filename[l]%_%filename[t]%", "/in/ÉCOLE Ωμέγα.tif", none, "école ωμέγα_École ωμέγα"},
      {"ÉTÉ_%filename[u]%", "/in/straße.tif", none, "été_STRAßE"},
      {"%filename[u]%",
       "/in/a\xFF"
       "b\xC3.tif",
       none,
       "A\xFF"
       "B\xC3"},
      {"%unknown%_%filename", "/in/a.tif", none, "%unknown%_%filename"},
  };
  // Each row builds fresh settings and state, so one row's change never reaches the next. The mask
  // and path in the message name the row that failed.
  for (const NameCase& c : cases) {
    Settings settings = testing::DefaultSettings();
    settings.filenameMask = c.mask;
    RunState state = NamingState(c.inputPath);
    c.change(state);
    EXPECT_EQ(ExpandFilenameMask(settings, state), c.expected) << c.mask << " " << c.inputPath;
  }
}

// Formats the current local time with strftime, reading the same wall clock the expansion is
// expected to use. The 64-byte buffer holds every format used here.
std::string Now(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

TEST(ExpandFilenameMask, DateAndTimeTokensReadTheClock) {
  Settings settings = testing::DefaultSettings();
  settings.filenameMask = "%yyyy%-%mm%-%dd% %hh%.%ii%.%ss%";
  const RunState state = NamingState("/in/a.tif");
  // Retry across a second boundary rather than fail on it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The clock is read before and after the expansion, and the name is compared only when both
    // readings agree. That proves the expansion saw that same second. A second boundary in between
    // costs a retry, three at most.
    const std::string before = Now("%Y-%m-%d %H.%M.%S");
    const std::string name = ExpandFilenameMask(settings, state);
    if (before == Now("%Y-%m-%d %H.%M.%S")) {
      EXPECT_EQ(name, before);
      return;
    }
  }
  // Reached only if every attempt straddled a second boundary.
  FAIL() << "the clock never stood still for a second";
}

// These cases show that token names match in any letter case (%YYYY%, %WIDTH%), that a lone
// percent sign stays as text, and that unknown tokens stay too.
TEST(ExpandWatermarkText, KeepsFixedTextAndNeedsTwoPercentSigns) {
  const std::pair<const char*, std::string> cases[] = {
      {"Shot %YYYY%", "Shot " + Now("%Y")},
      {"100% Scan", "100% Scan"},
      {"%filename% at %WIDTH%x%height% #%n%", "Photo at 640x480 #00007"},
      {"No Tokens %here%", "No Tokens %here%"},
  };
  for (const auto& [text, expected] : cases) {
    Settings settings = testing::DefaultSettings();
    settings.text = text;
    EXPECT_EQ(ExpandWatermarkText(settings, NamingState("/in/Photo.tif")), expected) << text;
  }
}

TEST(BuildOutputPath, FolderSubfolderAndName) {
  Settings settings = testing::DefaultSettings();
  RunState state = NamingState("/in/2021/May/Scan 01.TIF");
  state.outputFolder = "/out/";
  state.relativeSubfolder = "2021/May/";
  EXPECT_EQ(BuildOutputPath(settings, state), "/out/2021/May/Scan 01.jpg");
  // With keepSubfolders 0, relativeSubfolder is left out, so the name lands directly in the output
  // folder.
  settings.keepSubfolders = 0;
  EXPECT_EQ(BuildOutputPath(settings, state), "/out/Scan 01.jpg");
}

// A leading "/" in the mask is appended below the output folder rather than treated as an absolute
// path. A name that starts with the temporary-file prefix is refused in any letter case.
TEST(OutputPathProblem, NothingLeavesTheOutputFolderOrPassesForATemporary) {
  struct PathCase {
    const char* mask;
    const char* subfolder;  // the kept subfolder
    const char* inputPath;
    const char* problem;  // empty: may be written
  };
  const PathCase cases[] = {
      {"%filename%.%ext%", "", "/in/a.tif", ""},
      {"sub/../%filename%.%ext%", "", "/in/a.tif", ""},
      {"%filename%.%ext%", "2021/may/", "/in/a.tif", ""},
      {"..%filename%.%ext%", "", "/in/a.tif", ""},  // a name that begins with dots stays inside
      {"../x_%filename%.%ext%", "", "/in/a.tif", "leads outside the output folder"},
      {"../../%filename%.%ext%", "", "/in/a.tif", "leads outside the output folder"},
      {"../victim.txt", "", "/in/a.tif", "leads outside the output folder"},
      {"a/../../%filename%.%ext%", "", "/in/a.tif", "leads outside the output folder"},
      {"/etc/%filename%.%ext%", "", "/in/a.tif", ""},  // appended: "/out//etc/a.jpg"
      {"./.", "", "/in/a.tif", "leads outside the output folder"},
      // Tokens expanded from the input's name, and the kept subfolder, are judged as written.
      {"%filename%/x.%ext%", "", "/in/...tif", "leads outside the output folder"},
      {"../../../x.%ext%", "2021/may/", "/in/a.tif", "leads outside the output folder"},
      {"../%filename%.%ext%", "2021/", "/in/a.tif", ""},  // still below the output folder
      {".pictorix-3999999-x.tmp", "", "/in/a.tif", "a name kept for temporary files"},
      {".PICTORIX-%filename%.TMP", "", "/in/1-2.tif", "a name kept for temporary files"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.mask);
    Settings settings = testing::DefaultSettings();
    settings.filenameMask = c.mask;
    RunState state = NamingState(c.inputPath);
    state.outputFolder = "/out/";
    state.relativeSubfolder = c.subfolder;
    // The path comes from BuildOutputPath, so the check judges exactly the path that would be
    // written.
    const std::string problem =
        OutputPathProblem(settings, state, BuildOutputPath(settings, state));
    // An empty expected problem means the path must be accepted with an empty message.
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
      // Besides the reason, the message must quote the mask in double quotes, so a user can see
      // which mask was refused.
      EXPECT_NE(problem.find(std::string("\"") + c.mask + "\""), std::string::npos) << problem;
    }
  }
}

}  // namespace
}  // namespace pictorix
