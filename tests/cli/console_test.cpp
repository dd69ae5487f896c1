// The console as a user meets it: the built program run in a scratch folder.
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "cli/help_text.h"
#include "engine/engine_test_support.h"
#include "engine/image_library.h"
#include "support/console_lines.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"

namespace pictorix {
namespace {

namespace fs = std::filesystem;

// One console run and what it must leave behind, checked by ConsoleTest::Check.
struct Case {
  std::vector<std::string> arguments;
  std::vector<std::string> lines;  // printed after the banner, in this order
  // When exact is false, the listed lines only have to appear in this order, and other lines may
  // come between them.
  bool exact;                      // those are all the lines
  int exitCode;
  // The paths are relative to the scratch folder and are checked after the run finishes.
  std::vector<std::string> present = {};  // files the run must leave
  std::vector<std::string> absent = {};
  std::string workingFolder = {};  // below the scratch folder; the scratch folder itself if empty
};

// Standard output after the banner for a run that converts one file, without -q.
const std::vector<std::string> kConverted1 = {
    "Preparing...",  "Importing...",        "Import complete, new files added: 1",
    "Converting...", "Conversion complete", "Files converted: 1 of 1"};

// Every test runs the built program inside a scratch folder that holds the inputs, the list files
// and the profiles made in SetUp.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialiseImageLibraries();
    // The XDG configuration and runtime folders are pointed into the scratch folder, so the
    // program reads and writes nothing in the user's own.
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    fs::create_directories(dir.File("in/sub"));
    fs::create_directories(dir.File("out"));
    testing::WriteTestTiff(dir.File("in/a.tif"), 1, 40, 30);
    // b.tiff is written with 3 where the others get 1, and the folder conversion expects b[1].jpg
    // and b[3].jpg from it.
    testing::WriteTestTiff(dir.File("in/b.tiff"), 3, 40, 30);
    testing::WriteTestTiff(dir.File("in/sub/c.tif"), 1, 40, 30);
    // A subfolder whose path repeats the whole input folder's path.
    fs::create_directories(dir.File("nest/a") + dir.File("nest"));
    // If the scratch folder were /tmp/s/, this file would be /tmp/s/nest/a/tmp/s/nest/weird.tif,
    // and the nest case expects that whole subfolder to be kept under out/.
    testing::WriteTestTiff(dir.File("nest/a") + dir.File("nest/weird.tif"), 1, 8, 8);
    // A file that is not an image sits in the input folder, and importing the folder must still
    // count exactly 3 new files.
    testing::WriteBytes(dir.File("in/notes.txt"), "not an image");
    // The same one-line list is saved under three names: the .lst and .TXT copies are read as
    // lists, while the .csv copy imports nothing.
    for (const char* list : {"files.lst", "files.TXT", "files.csv"}) {
      testing::WriteBytes(dir.File(list), dir.File("in/a.tif") + "\n");
    }
    // p.ini sets the quality under [CLI] and nocli.ini under another section, and the debug test
    // expects only the [CLI] value to take effect.
    testing::WriteBytes(dir.File("p.ini"), "[CLI]\n--jpg-quality = 80\n");
    testing::WriteBytes(dir.File("nocli.ini"), "[Other]\n--jpg-quality = 80\n");
  }

  void Check(const Case& c) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const testing::ProgramResult result =
        testing::RunProgram(PICTORIX_BINARY, c.arguments, dir.File(c.workingFolder));
    std::vector<std::string> lines = result.lines;
    const std::vector<std::string> banner = BannerLines();
    // The banner is stripped only when the output starts with it, so a run that prints no banner
    // is compared in full.
    if (lines.size() >= banner.size() && std::equal(banner.begin(), banner.end(), lines.begin())) {
      // The cast gives the signed difference that iterator arithmetic takes.
      lines.erase(lines.begin(), lines.begin() + static_cast<long>(banner.size()));
    }
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
    if (c.exact) {
      EXPECT_EQ(lines, c.lines);
    } else {
      // Each expected line is searched from where the previous one was found, so the expected
      // lines must appear in the given order.
      auto at = lines.begin();
      for (const std::string& want : c.lines) {
        at = std::find(at, lines.end(), want);
        EXPECT_NE(at, lines.end()) << "missing or out of order: " << want << "\n" << result.out;
      }
    }
    for (const std::string& file : c.present) EXPECT_TRUE(fs::exists(dir.File(file))) << file;
    for (const std::string& file : c.absent) EXPECT_FALSE(fs::exists(dir.File(file))) << file;
    // The output folder is emptied after each case, so files from one case can never satisfy the
    // present list of the next.
    fs::remove_all(dir.File("out"));
    fs::create_directories(dir.File("out"));
  }

  testing::TempDir dir;
};

TEST_F(ConsoleTest, CommandsAndOptionErrors) {
  const std::string incorrect = "Error: Incorrect number of parameters";
  // With no -o the output goes beside the input, so -i in/a.tif -h converts to in/a.jpg. A value
  // given as a separate word after a long option counts as a missing parameter.
  const Case cases[] = {
      {{"-h"}, HelpLines("pictorix"), true, 0},
      {{"-v"}, {"3.1"}, true, 0},
      {{"--version=abc"}, {"3.1"}, true, 0},
      {{"-i", "in/a.tif", "-h"}, kConverted1, true, 0, {"in/a.jpg"}},
      {{"-i"}, {incorrect}, true, 1},
      {{"-i", "-o", "out"}, {incorrect}, true, 1},
      {{"-i", "in/a.tif", "--jpg-quality", "95"}, {incorrect}, true, 1},
      {{"--profile=missing.ini", "-i", "in/a.tif"}, {"Error: Invalid profile file"}, true, 1},
      {{"--profile=in", "-i", "in/a.tif"}, {"Error: Invalid profile file"}, true, 1},
  };
  for (const Case& c : cases) Check(c);
  // "-?" prints the help too; only its second line, the usage line, is compared here.
  const testing::ProgramResult help = testing::RunProgram(PICTORIX_BINARY, {"-?"}, dir.Path());
  ASSERT_GE(help.lines.size(), 2u);
  EXPECT_EQ(help.lines[1], "Usage: pictorix -i <filename> [options]");
}

TEST_F(ConsoleTest, EveryValidationStopsWithItsLineAndNamesWhatIsWrong) {
  // Standard output keeps the one fixed line; standard error names the option and the value or
  // path at fault. "gone" starts the program in a folder that no longer exists, "noFonts" on a
  // machine where fontconfig knows no font.
  testing::WriteBytes(dir.File("fonts.conf"),
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                      "<fontconfig></fontconfig>\n");
  // The shell makes a folder, enters it, removes it and then execs the program, which therefore
  // starts in a current folder that no longer exists.
  const std::string gone = "mkdir gone && cd gone && rmdir ../gone && exec";
  // With this variable fontconfig reads the empty configuration above, so it knows no font at all.
  const std::string noFonts = "FONTCONFIG_FILE=" + dir.File("fonts.conf") + " exec";
  // The expected paths join this directly to the relative name, as in scratch + "nowhere/".
  const std::string scratch = dir.Path();
  // Giving only one side leaves the other at 0, and the message names that other side, for example
  // --width=0 when only --height=600 is given.
  const std::string resize = ": resizing needs a width and a height other than 0";
  const struct {
    std::vector<std::string> arguments;
    std::string line;
    std::string detail;
    std::string shell = {};
  } cases[] = {
      {{"-i", "missing.tif"},
       "Error: Invalid input file",
       "-i: \"missing.tif\" is no file, or an empty one"},
      {{"-i", "in"},
       "Error: Incorrect input folder",
       "-i: \"in\" is relative, and the current folder no longer exists",
       gone},
      {{"-i", "nowhere"},
       "Error: Invalid input folder",
       "-i: no folder \"" + scratch + "nowhere/\""},
      {{"-i", "../in"}, "Error: Invalid input folder", "-i: no folder \"" + scratch + "../in/\""},
      {{"-i", scratch + "in", "-o", "out"},
       "Error: Incorrect output folder",
       "-o: \"out\" is relative, and the current folder no longer exists",
       gone},
      {{"-i", "in", "-o", "none"},
       "Error: Invalid output folder",
       "-o: no folder \"" + scratch + "none/\""},
      {{"-i", "in/a.tif", "-c", "JPG"},
       "Error: Invalid conversion type",
       "-c: \"JPG\" is not offered (offered: jpg, letter case included)"},
      {{"-i", "in/a.tif", "-c", "png"},
       "Error: Invalid conversion type",
       "-c: \"png\" is not offered (offered: jpg, letter case included)"},
      {{"-i", "in/a.tif", "--jpg-bpp=16"},
       "Error: Invalid jpg-bpp value",
       "--jpg-bpp=16: allowed are 0, 8, 24"},
      {{"-i", "in/a.tif", "--jpg-quality=101"},
       "Error: Invalid jpg-quality value",
       "--jpg-quality=101: allowed are 1 to 100"},
      {{"-i", "in/a.tif", "--jpg-quality=0"},
       "Error: Invalid jpg-quality value",
       "--jpg-quality=0: allowed are 1 to 100"},
      {{"-i", "in/a.tif", "--height=600"}, "Error: Invalid width value", "--width=0" + resize},
      {{"-i", "in/a.tif", "--width=800"}, "Error: Invalid height value", "--height=0" + resize},
      {{"-i", "in/a.tif", "--brightness=101"},
       "Error: Invalid brightness value",
       "--brightness=101: allowed are -100 to 100"},
      {{"-i", "in/a.tif", "--contrast=-101"},
       "Error: Invalid contrast value",
       "--contrast=-101: allowed are -100 to 100"},
      {{"-i", "in/a.tif", "--gamma=10"},
       "Error: Invalid gamma value",
       "--gamma=10: allowed are 0.01 to 9.99"},
      {{"-i", "in/a.tif", "--gamma=0.0099999"},
       "Error: Invalid gamma value",
       "--gamma=0.0099999: allowed are 0.01 to 9.99"},
      {{"-i", "in/a.tif", "--wm-text=Hi"},
       "Error: Invalid watermark font",
       "--wm-font: no font at all can be made for \"Arial\"",
       noFonts},
      {{"-i", "in/a.tif", "--wm-image=none.png"},
       "Error: Invalid watermark image",
       "--wm-image: \"none.png\" is no file, or an empty one"},
      {{"-i", "in/a.tif", "--jobs=-1"},
       "Error: Invalid jobs value",
       "--jobs=-1: allowed are 0 to 256"},
      {{"-i", "in/a.tif", "--jobs=257"},
       "Error: Invalid jobs value",
       "--jobs=257: allowed are 0 to 256"},
      {{"-i", "in/a.tif", "--file-timeout=-5"},
       "Error: Invalid file-timeout value",
       "--file-timeout=-5: allowed are 0 and more"},
      {{"-i", "in/a.tif", "--memory-limit=-1"},
       "Error: Invalid memory-limit value",
       "--memory-limit=-1: allowed are 0 and more"},
      {{"-i", "in/a.tif", "--shard=4/4"},
       "Error: Invalid shard value",
       "--shard: share 4 of 4; shares count from 0 to 3"},
      {{"-i", "in/a.tif", "--shard=auto"},
       "Error: Invalid shard value",
       "--shard: auto needs a Slurm array task (SLURM_ARRAY_TASK_ID) or a Kubernetes Indexed Job "
       "(JOB_COMPLETION_INDEX), and neither is set; outside them write --shard=K/N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    testing::ProgramResult result;
    if (c.shell.empty()) {
      result = testing::RunProgram(PICTORIX_BINARY, c.arguments, dir.Path());
    } else {
      // Each argument is placed in single quotes so the shell passes it as one word, and the
      // prefix runs in the same shell before exec replaces it.
      std::string command = c.shell + " '" + PICTORIX_BINARY + "'";
      for (const std::string& argument : c.arguments) command += " '" + argument + "'";
      result = testing::RunProgram("/bin/sh", {"-c", command}, dir.Path());
    }
    EXPECT_EQ(result.exitCode, 1);
    // Validation stops right after "Preparing...", and standard output then holds only that line
    // and the error line.
    EXPECT_EQ(testing::WithoutBanner(result.lines),
              (std::vector<std::string>{"Preparing...", c.line}));
    // Standard error holds exactly one line, the detail that names the option and the value or
    // path at fault.
    EXPECT_EQ(result.errorLines, std::vector<std::string>{c.detail});
    // Any failed validation leaves no output, neither beside the input nor in out/.
    EXPECT_FALSE(fs::exists(dir.File("in/a.jpg")));
    EXPECT_TRUE(fs::is_empty(dir.File("out")));
  }
}

TEST_F(ConsoleTest, IgnoredParametersAndOptionErrorsAreNamedOnStandardError) {
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> errorLines;
  } cases[] = {
      {{"-i", "in/a.tif", "--quality=10", "stray", "-h"},
       0,
       {"Warning: unknown option ignored: --quality=10", "Warning: parameter ignored: stray",
        "Warning: unknown option ignored: -h"}},
      {{"-i"}, 1, {"-i: no value given"}},
      {{"-i", "-o", "out"}, 1, {"-i: no value given (\"-o\" begins with \"-\")"}},
      {{"-i", "in/a.tif", "--jpg-quality", "95"},
       1,
       {"--jpg-quality: no value given (write --jpg-quality=VALUE)"}},
      {{"--profile=in", "-i", "in/a.tif"}, 1, {"--profile: \"in\" cannot be read"}},
  };
  for (const auto& c : cases) {
    const testing::ProgramResult result =
        testing::RunProgram(PICTORIX_BINARY, c.arguments, dir.Path());
    // The last argument tells the cases apart in a failure message.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.back();
    EXPECT_EQ(result.errorLines, c.errorLines) << c.arguments.back();
  }
  // The warnings change nothing on standard output.
  const testing::ProgramResult warned = testing::RunProgram(
      PICTORIX_BINARY, {"-i", "in/a.tif", "--quality=10", "-o", "out"}, dir.Path());
  EXPECT_EQ(testing::WithoutBanner(warned.lines), kConverted1);
}

TEST_F(ConsoleTest, ConversionsAndWhatTheyPrint) {
  // Gamma 0.01 and 9.99 are accepted as the edges of the range that the validation test refuses
  // beyond. The folder case expects b[1].jpg to b[3].jpg and keeps sub/ as out/sub. From in/sub,
  // ../a.tif resolves to in/a.tif, with the output beside it. --no-subfolders writes c.jpg
  // straight into out/.
  const Case cases[] = {
      {{"-i", "in/a.tif", "-o", "out", "--gamma=0.01"}, kConverted1, true, 0, {"out/a.jpg"}},
      {{"-i", "in/a.tif", "-o", "out", "--gamma=9.99", "--jpg-bpp=8"},
       kConverted1,
       true,
       0,
       {"out/a.jpg"}},
      {{"-i", "files.lst", "-o", "out"}, kConverted1, true, 0, {"out/a.jpg"}},
      {{"-i", "in/a.tif", "-o", "out", "--jobs=256", "--file-timeout=0", "--memory-limit=0"},
       kConverted1,
       true,
       0,
       {"out/a.jpg"}},
      {{"-i", "files.TXT", "-o", "out"}, kConverted1, true, 0, {"out/a.jpg"}},
      {{"-i", "files.csv", "-o", "out"},
       {"Preparing...", "Importing...", "Import complete, new files added: 0", "Conversion stopped",
        "No input file(s) found. Please, add valid file(s) and try again!"},
       true,
       1},
      {{"-q", "-i", "in/a.tif", "-o", "out"}, {}, true, 0, {"out/a.jpg"}},
      {{"-q", "-i", "files.csv"},
       {"Conversion stopped", "No input file(s) found. Please, add valid file(s) and try again!"},
       true,
       1},
      {{"-i", "in", "-o", "out"},
       {"Import complete, new files added: 3", "Conversion complete", "Files converted: 3 of 3"},
       false,
       0,
       {"out/a.jpg", "out/b[1].jpg", "out/b[3].jpg", "out/sub/c.jpg"},
       {"out/c.jpg"}},
      {{"-q", "-i", "nest", "-o", "out"}, {}, true, 0, {"out/a" + dir.File("nest/weird.jpg")}},
      // ".." is a step like any other, also in the output folder that "-i" implies.
      {{"-i", "../a.tif"}, kConverted1, true, 0, {"in/a.jpg"}, {}, "in/sub"},
      {{"-q", "-i", "../../in/sub", "-o", "../../out"}, {}, true, 0, {"out/c.jpg"}, {}, "in/sub"},
      {{"-i", "in/", "-o", "out", "--no-subfolders"},
       {"Files converted: 3 of 3"},
       false,
       0,
       {"out/c.jpg"},
       {"out/sub"}},
  };
  // Check deals with the banner, the exit code, the file lists and the emptying of out/ for each
  // case.
  for (const Case& c : cases) Check(c);
}

TEST_F(ConsoleTest, ListFilesThatAreNoListsAreRefusedAndMissingEntriesNamed) {
  // Read as lists, the binary ones would import the scratch folder through their "." line.
  const std::string refused = " is refused as a list: it holds a NUL byte at offset ";
  const std::string notText =
      " (binary data or UTF-16 text; a list is UTF-8 text, one path a line)";
  testing::WriteBytes(dir.File("binary.lst"), std::string("II*\0\n.\n", 7));
  // These six bytes also put a NUL at offset 3, right after the byte-order mark and the "."
  // character.
  testing::WriteBytes(dir.File("utf16.txt"), std::string("\xFF\xFE.\0\n\0", 6));
  // Twelve missing entries, with a blank line among them, around one that exists.
  std::string list = dir.File("in/a.tif") + "\n\n";
  std::vector<std::string> named;
  for (int i = 1; i <= 12; ++i) {
    list += dir.File("gone" + std::to_string(i) + ".tif") + "\n";
    if (i <= 10) {
      named.push_back("Warning: list line " + std::to_string(i + 2) + " skipped: \"" +
                      dir.File("gone" + std::to_string(i) + ".tif") +
                      "\": No such file or directory");
    }
  }
  named.push_back("Warning: 2 more list lines skipped for naming nothing that can be found");
  testing::WriteBytes(dir.File("missing.lst"), list);

  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> lines;  // after the banner
    std::vector<std::string> errorLines;
  } cases[] = {
      {{"-i", "binary.lst", "-o", "out"},
       1,
       {"Preparing...", "Error: Invalid input file"},
       {"-i: \"binary.lst\"" + refused + "3" + notText}},
      {{"-i", "utf16.txt", "-o", "out"},
       1,
       {"Preparing...", "Error: Invalid input file"},
       {"-i: \"utf16.txt\"" + refused + "3" + notText}},
      {{"-i", "missing.lst", "-o", "out"}, 0, kConverted1, named},
      // Told with -d and -q alike: standard output keeps only what they ask for.
      {{"-q", "-d", "-i", "missing.lst", "-o", "out"}, 0, {}, named},
  };
  for (const auto& c : cases) {
    // The arguments end in -i, the list, -o and out, so size - 3 is the list's name, for example
    // index 1 in a four-word list.
    SCOPED_TRACE(c.arguments[c.arguments.size() - 3]);
    const testing::ProgramResult result =
        testing::RunProgram(PICTORIX_BINARY, c.arguments, dir.Path());
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
    // The quiet case prints no status lines; it only has to be shown that no import line appears.
    if (c.lines.empty()) {
      EXPECT_EQ(result.out.find("Import complete"), std::string::npos) << result.out;
    } else {
      EXPECT_EQ(testing::WithoutBanner(result.lines), c.lines);
    }
    EXPECT_EQ(result.errorLines, c.errorLines);
    // A run that succeeds makes only a.jpg, since the list's missing entries are skipped, and a
    // refused list makes nothing.
    EXPECT_EQ(testing::FileNames(dir.File("out")),
              c.exitCode == 0 ? std::vector<std::string>{"a.jpg"} : std::vector<std::string>{});
    fs::remove_all(dir.File("out"));
    fs::create_directories(dir.File("out"));
  }
}

TEST_F(ConsoleTest, TheOrientationTagTurnsPagesUnlessAnOptionOrProfileSaysNot) {
  // A 40 x 30 page whose tag says it is shown turned a quarter clockwise, 30 x 40.
  TIFF* tiff = TIFFOpen(dir.File("turned.tif").c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 40);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 30);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
  // The page has one 8-bit sample per pixel, 1200 bytes in all, written as the single strip 0.
  std::string pixels(40 * 30, '\x60');
  TIFFWriteEncodedStrip(tiff, 0, pixels.data(), static_cast<tmsize_t>(pixels.size()));
  TIFFClose(tiff);
  // The profile sets the same switch as the option under [CLI], so the stored form is checked
  // alongside the command-line form.
  testing::WriteBytes(dir.File("stored.ini"), "[CLI]\n--no-tiff-orientation = 1\n");

  const struct {
    std::vector<std::string> options;
    int width, height;
  } cases[] = {
      {{}, 30, 40}, {{"--no-tiff-orientation"}, 40, 30}, {{"--profile=stored.ini"}, 40, 30}};
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"-q", "-i", "turned.tif", "-o", "out"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const testing::ProgramResult result =
        testing::RunProgram(PICTORIX_BINARY, arguments, dir.Path());
    EXPECT_EQ(result.exitCode, 0) << result.out;
    FIBITMAP* image = FreeImage_Load(FIF_JPEG, dir.File("out/turned.jpg").c_str(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(image), static_cast<unsigned>(c.width));
    EXPECT_EQ(FreeImage_GetHeight(image), static_cast<unsigned>(c.height));
    FreeImage_Unload(image);
  }
}

TEST_F(ConsoleTest, DebugLinesFollowTheOptionsInOrder) {
  // A "$" prefix is read as hexadecimal, so $5A prints as 90 and $10 as 16. Profile and option
  // apply in command-line order, so the later one wins: 50 after the profile, 80 before it.
  // nocli.ini leaves the default of 95.
  const Case cases[] = {
      {{"-q", "-d", "-i", "in/a.tif", "-o", "out", "--rotation=$5A", "--jobs=2"},
       {"Input: in/a.tif",
        "Output: out",
        "Conversion: jpg",
        "TIFF Frame Loading: all",
        "JPG BPP: 0",
        "JPG Quality: 95",
        "JPG Chroma Subsampling: none",
        "JPG Save As: standard",
        "Image Rotation Type: simple",
        "Image Rotation: 90",
        "Image Rotation Back Color: 000000",
        "Flip Horizontal: 0",
        "Flip Vertical: 0",
        "Greyscale: 0",
        "Frame: none",
        "Watermark: none",
        "Filename Mask: %filename%.%ext%",
        "File Timestamp: current",
        "Keep Subfolders: 1",
        "Jobs: 2",
        "File Timeout: 0",
        "Memory Limit: 0"},
       false,
       0},
      {{"-d", "-i", "in/a.tif", "--profile=p.ini", "--jpg-quality=50"},
       {"JPG Quality: 50"},
       false,
       0},
      {{"-d", "-i", "in/a.tif", "--jpg-quality=50", "--profile=p.ini"},
       {"JPG Quality: 80"},
       false,
       0},
      {{"-d", "-i", "in/a.tif", "--profile=nocli.ini"}, {"JPG Quality: 95"}, false, 0},
      {{"-q", "-d", "-i", "in/a.tif", "--fr-solid-left=3", "--wm-text=Hi",
        "--wm-font-style=bolditalic", "--wm-text-position=topleft", "--wm-text-x-offset=$10"},
       {"Frame: solid", "Frame left: 3", "Frame right: 0", "Frame opacity: 255", "Watermark: text",
        "Watermark text: Hi", "Watermark font: Arial", "Watermark font style: bolditalic",
        "Watermark text antialiasing: 0", "Watermark text alignment: left",
        "Watermark boundary: image", "Watermark position: topleft", "Watermark offset (x/y): 16/10",
        "Watermark rotation: 0", "Watermark size/mode: fixed"},
       false,
       0},
  };
  for (const Case& c : cases) Check(c);
  // Quiet keeps the status lines out but not the debug lines.
  const testing::ProgramResult quiet =
      testing::RunProgram(PICTORIX_BINARY, {"-q", "-d", "-i", "in/a.tif"}, dir.Path());
  EXPECT_EQ(quiet.out.find("Preparing..."), std::string::npos);
  EXPECT_EQ(quiet.out.find("Files converted"), std::string::npos);
  EXPECT_NE(quiet.out.find("Input: in/a.tif"), std::string::npos);
}

TEST_F(ConsoleTest, OutputClosedEarlyCostsNoFileAndNoExitStatus) {
  // As "pictorix ... | head -1": the reader goes after the first line, long before the files
  // are converted.
  fs::create_directories(dir.File("bad"));
  testing::WriteTestTiff(dir.File("bad/good.tif"), 1, 40, 30);
  testing::WriteBytes(dir.File("bad/broken.tif"), "II*\0 not really a TIFF");
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> present;
  } cases[] = {
      {{"-i", "in", "-o", "out"}, 0, {"out/a.jpg", "out/b[3].jpg", "out/sub/c.jpg"}},
      {{"-d", "-i", "bad", "-o", "out"}, 2, {"out/good.jpg"}},
  };
  for (const auto& c : cases) {
    const testing::ProgramResult result =
        testing::RunProgram(PICTORIX_BINARY, c.arguments, dir.Path(), 1);
    // The exit code comes from the conversion alone: 0 when every file converts and 2 when
    // broken.tif fails, with no status from the early-closed output.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[1];
    for (const std::string& file : c.present) EXPECT_TRUE(fs::exists(dir.File(file))) << file;
    fs::remove_all(dir.File("out"));
    fs::create_directories(dir.File("out"));
  }
}

TEST_F(ConsoleTest, PauseWaitsOnlyAtATerminalAndEscEndsIt) {
  const std::vector<std::string> arguments = {"-p", "-q", "-i", "in/a.tif", "-o", "out"};
  // Without a terminal nothing waits, so nothing says so.
  const testing::ProgramResult piped = testing::RunProgram(PICTORIX_BINARY, arguments, dir.Path());
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.lines, std::vector<std::string>{});

  int terminal = -1;
  // forkpty gives the child a pseudo-terminal for its standard streams, so the program sees a
  // terminal and the parent can type into it.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child leaves with _exit so that it never runs the test process's exit handlers in its
    // forked copy.
    if (chdir(dir.Path().c_str()) != 0) _exit(127);
    // execv takes char* pointers; the strings behind them stay alive until the exec.
    std::vector<char*> argv = {const_cast<char*>(PICTORIX_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PICTORIX_BINARY, argv.data());
    _exit(127);
  }
  // Output is read in poll steps of 50 ms until the deadline. Reading stops early once the prompt
  // appears, or when read returns 0 or fails because the child has closed the terminal.
  const auto readFor = [&](int milliseconds) {
    std::string text;
    for (const auto end =
             std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
         std::chrono::steady_clock::now() < end;) {
      pollfd ready{terminal, POLLIN, 0};
      char buffer[256];
      if (poll(&ready, 1, 50) > 0) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
      }
      if (text.find("Press any key to exit.") != std::string::npos) break;
    }
    return text;
  };
  // The child is checked with WNOHANG every 20 ms and is reaped when it is found to have exited;
  // 500 ms gives about 26 checks.
  const auto exited = [&](int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 20) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  EXPECT_NE(readFor(20000).find("Press any key to exit."), std::string::npos);
  // A cursor key produces no character and does not end the wait; Esc on its own does.
  ASSERT_EQ(write(terminal, "\x1b[A", 3), 3);
  // The wait must still be going after half a second once the cursor key has been sent.
  EXPECT_FALSE(exited(500)) << "a cursor key ended the wait";
  ASSERT_EQ(write(terminal, "\x1b", 1), 1);
  const bool ended = exited(10000);
  EXPECT_TRUE(ended) << "Esc did not end the wait";
  // The child is killed and reaped so that a failed check does not leave a program waiting behind
  // the test.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(terminal);
}

TEST_F(ConsoleTest, WithoutAnInputTheWindowStartsInstead) {
  // Without a display the window cannot open and says so; what matters here is that none of
  // these runs the console: nothing on standard output, no conversion.
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* name : names) {
    // Only the variables that were set are saved, so those that were unset stay unset after the
    // restore below.
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    unsetenv(name);
  }
  // These are no arguments, a bare path and an option without -i; none of them has an input, so
  // each should start the window.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"photo.tif"}, {"--jpg-quality=50"}}) {
    const testing::ProgramResult result =
        testing::RunProgram(PICTORIX_BINARY, arguments, dir.Path());
    // The window cannot open without a display, so the run exits 1 and prints nothing on standard
    // output.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // A path for the window to open is no ignored parameter.
    for (const std::string& line : result.errorLines) {
      EXPECT_FALSE(line.starts_with("Warning: parameter ignored")) << line;
    }
  }
  for (const auto& [name, value] : saved) setenv(name, value.c_str(), 1);
}

}  // namespace
}  // namespace pictorix
