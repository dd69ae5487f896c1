// Converting through helper processes against converting in this process, one file after the
// other: the same files, names, bytes, timestamps, debug lines and counters; and a run stopped
// early or unable to start any helper leaves nothing behind.
#include "batch/helper_pool.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "batch/child_processes.h"
#include "batch/engine_converter.h"
#include "engine/encode/output_file.h"
#include "engine/encode/output_format.h"
#include "engine/image_library.h"
#include "platform/draw_font.h"
#include "platform/draw_qt.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"

namespace pictorix {
namespace {

namespace fs = std::filesystem;

// The inputs' modification time, which the runs give their output files.
constexpr int64_t kInputTime = 1200000000;

testing::FileTree ReadTree(const std::string& folder) {
  return testing::ReadTree(folder, kInputTime);
}

bool HoldsTemporaryFiles(const std::string& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (IsTemporaryOutputName(entry.path().filename().string())) return true;
  }
  return false;
}

struct Outcome {
  int32_t converted = 0;
  std::vector<std::string> lines;
  int32_t counter = 0;
  int32_t randomNumber = 0;
  std::string outputPath;
};

class HelperPoolTest : public ::testing::Test {
 protected:
  HelperPoolTest() {
    testing::AdoptOrphans();
    InitialiseImageLibraries();
    SetDefaults(settings_, true);
    settings_.fileTimestamp = 1;
    fs::create_directories(dir_.File("in/sub"));
    // A broken file and a multi-page one among plain ones, one in a subfolder.
    const std::pair<const char*, int> files[] = {{"one.tif", 1},    {"three.tif", 3},
                                                 {"broken.tif", 0}, {"sub/two.tif", 2},
                                                 {"four.tif", 1},   {"five.tif", 2}};
    for (const auto& [name, pages] : files) {
      const std::string path = dir_.File(std::string("in/") + name);
      if (pages == 0) {
        testing::WriteBytes(path, "II*\0 not really a TIFF");
      } else {
        EXPECT_TRUE(testing::WriteTestTiff(path, pages));
      }
      testing::SetModificationTime(path, kInputTime);
      inputs_.Store(path, {true, std::string(name).starts_with("sub/") ? "sub/" : ""});
    }
  }

  // One run into "out/", seeded the same way each time; `onLine` sees each debug line.
  Outcome Run(FileConversions* conversions,
              const std::function<void(std::string_view, ProgressShare&)>& onLine = {},
              const ConversionContext& context = {}) {
    fs::remove_all(out());
    fs::create_directory(out());
    RunState state;
    state.random.seed(20240601);
    state.randomNumber = state.Draw(1, 99999);
    PrepareOutputFormat(settings_, state, "jpg");
    state.outputFolder = out();
    state.modeText = "DEBUG";
    ProgressShare progress;
    progress.PrepareConversion();
    Outcome outcome;
    ConversionWorker({settings_,
                      state,
                      inputs_,
                      progress,
                      EngineConverter(settings_, context),
                      [&](std::string_view line) {
                        outcome.lines.emplace_back(line);
                        if (onLine) onLine(line, progress);
                      },
                      {},
                      conversions});
    outcome.converted = progress.ConvertedTotal();
    outcome.counter = state.counter;
    outcome.randomNumber = state.randomNumber;
    outcome.outputPath = state.outputPath;
    return outcome;
  }

  std::string out() const { return dir_.File("out/"); }

  testing::TempDir dir_;
  Settings settings_;
  InputSet inputs_;
};

TEST_F(HelperPoolTest, SameResultAsConvertingOneFileAfterTheOther) {
  struct Case {
    const char* name;
    std::function<void(Settings&)> set;
    int jobs;
    std::string program = PICTORIX_BINARY;
  };
  // A text watermark that reads what the file and page before left, drawn as the console run
  // draws it; the helpers make their own font and facility.
  const auto watermark = [](Settings& s) {
    s.doWatermark = 1;
    s.text = "No %n% %rnd% %width%x%height% %bpp%";
    s.fontSize = 7;
    s.textXOffset = 0;
    s.textYOffset = 0;
    s.doImageResize = 1;
    s.imageWidth = 160;
    s.imageHeight = 120;
  };
  const Case cases[] = {
      {"counters and page facts in the name",
       [](Settings& s) { s.filenameMask = "%n%_%rnd%_%filename%_%width%x%height%x%bpp%.%ext%"; },
       2},
      {"a page drawn at random, one file at a time",
       [](Settings& s) {
         s.tiffFrameLoading = 4;
         s.filenameMask = "%rnd%_%filename%.%ext%";
       },
       2},
      {"one helper, no subfolders", [](Settings& s) { s.keepSubfolders = 0; }, 1},
      {"a watermark naming what the files before left, one file at a time", watermark, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDefaults(settings_, true);
    settings_.fileTimestamp = 1;
    c.set(settings_);

    const std::unique_ptr<DrawFont> font =
        settings_.doWatermark == 1 ? CreateWatermarkFont(settings_) : nullptr;
    const ConversionContext context{&QtDrawingFacility(), font.get()};
    const Outcome alone = Run(nullptr, {}, context);
    const auto aloneTree = ReadTree(out());
    HelperPool pool(settings_, {c.jobs, 0, 0}, c.program);
    const Outcome helped = Run(&pool, {}, context);

    EXPECT_EQ(helped.converted, alone.converted);
    EXPECT_EQ(helped.lines, alone.lines);
    EXPECT_EQ(helped.counter, alone.counter);
    EXPECT_EQ(helped.randomNumber, alone.randomNumber);
    EXPECT_EQ(helped.outputPath, alone.outputPath);
    EXPECT_EQ(ReadTree(out()), aloneTree);
    EXPECT_EQ(alone.converted, 5);
    EXPECT_EQ(pool.RunningHelpers(), 0u);
  }
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

TEST_F(HelperPoolTest, StoppingLeavesNothingOfTheFilesStartedAhead) {
  HelperPool pool(settings_, {2, 0, 0}, PICTORIX_BINARY);
  std::vector<std::string> processed;
  const Outcome outcome = Run(&pool, [&](std::string_view line, ProgressShare& progress) {
    if (!line.starts_with("Processing: ")) return;
    processed.emplace_back(line.substr(12));
    // Stopped while its second file is in hand; that one still completes.
    if (processed.size() == 2) progress.RequestStop();
  });

  ASSERT_EQ(processed.size(), 2u);
  std::set<std::string> expected;
  for (const std::string& input : processed) {
    if (!input.ends_with("broken.tif")) expected.insert(fs::path(input).stem().string());
  }
  std::set<std::string> written;
  for (const auto& [name, content] : ReadTree(out())) {
    const std::string stem = fs::path(name).stem().string();
    written.insert(stem.substr(0, stem.find('[')));
  }
  EXPECT_EQ(written, expected);
  EXPECT_EQ(outcome.converted, static_cast<int32_t>(expected.size()));
  EXPECT_FALSE(HoldsTemporaryFiles(out()));
  EXPECT_EQ(pool.RunningHelpers(), 0u);
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

// Where no helper can be had (a process limit, a program that cannot run), no file is decoded in
// this process, which a crafted file could take down with the whole run: each fails, saying why.
TEST_F(HelperPoolTest, FilesFailWithTheReasonWhenNoHelperStarts) {
  struct Case {
    std::string program;
    const char* reason;
  };
  const Case cases[] = {
      {dir_.File("missing-program"), "cannot start a helper process: No such file or directory"},
      {"/bin/true", "cannot start a helper process: it did not answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    HelperPool pool(settings_, {2, 0, 0}, c.program);
    const Outcome outcome = Run(&pool);
    EXPECT_EQ(outcome.converted, 0);
    EXPECT_EQ(pool.StartProblem(), c.reason);
    // Every file, the broken one too, fails for that reason alone.
    EXPECT_EQ(std::count(outcome.lines.begin(), outcome.lines.end(),
                         std::string("[ERROR] Reason: ") + c.reason),
              6);
    EXPECT_TRUE(ReadTree(out()).empty());
    EXPECT_TRUE(testing::ChildProcesses().empty());
  }
}

TEST(HelperDefaults, TimeoutAndMemoryWhenNoneIsGiven) {
  // Five minutes, two seconds more per whole megabyte.
  constexpr int64_t kMiB = 1024 * 1024;
  const std::pair<int64_t, int64_t> timeouts[] = {
      {0, 300000}, {-5, 300000}, {kMiB - 1, 300000}, {kMiB, 302000}, {100 * kMiB, 500000}};
  for (const auto& [bytes, milliseconds] : timeouts) {
    EXPECT_EQ(DefaultFileTimeoutMs(bytes), milliseconds) << bytes;
  }
  // At most half the machine's memory for all helpers together (less under a control group's
  // limit), shared evenly among them.
  const int64_t machine = int64_t{sysconf(_SC_PHYS_PAGES)} * sysconf(_SC_PAGESIZE);
  const int64_t budget = MemoryBudgetBytes();
  EXPECT_GT(budget, 0);
  EXPECT_LE(budget, machine / 2);
  for (int helpers : {0, 1, 2, 7}) {
    EXPECT_EQ(DefaultMemoryLimitBytes(helpers), budget / std::max(helpers, 1)) << helpers;
  }
}

TEST(OneFileAtATime, WhenAStageReadsWhatEarlierFilesLeft) {
  struct Case {
    int watermark;
    const char* text;
    int frameLoading;
    bool expected;
  };
  const Case cases[] = {
      {1, "Shot %N%", 0, true},
      {1, "%rnd%", 0, true},
      {1, "%Width% x %height%", 0, true},
      {1, "depth %bpp%", 0, true},
      {1, "%yyyy%-%mm% %filename%", 0, false},
      {2, "%n%", 0, false},
      {0, "%n%", 0, false},
      {0, "", 4, true},
      {0, "", 3, false},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.doWatermark = static_cast<int8_t>(c.watermark);
    settings.text = c.text;
    settings.tiffFrameLoading = c.frameLoading;
    EXPECT_EQ(NeedsOneFileAtATime(settings), c.expected) << c.text << " " << c.frameLoading;
  }
}

}  // namespace
}  // namespace pictorix
