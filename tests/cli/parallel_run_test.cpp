// The console run converts its files in helper processes. From outside only the speed may tell:
// the files, their names, bytes and timestamps and every printed line are those of a run with
// a single helper; and a helper that crashes, hangs or runs out of memory fails its own file
// and nothing else, leaving neither a temporary file nor a process behind.
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "batch/child_processes.h"
#include "batch/helper_pool.h"
#include "cli/help_text.h"
#include "engine/bitmap.h"
#include "engine/encode/output_file.h"
#include "engine/image_library.h"
#include "input/input_set.h"
#include "support/console_lines.h"
#include "support/run_program.h"
#include "support/started_program.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"

namespace pictorix {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;  // its helpers run without a memory limit
#else
constexpr bool kAddressSanitizer = false;
#endif

// The inputs' modification time, which the runs give their output files.
constexpr int64_t kInputTime = 1300000000;

using Tree = testing::FileTree;

Tree ReadTree(const std::string& folder) { return testing::ReadTree(folder, kInputTime); }

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ParallelRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::AdoptOrphans();
    InitialiseImageLibraries();
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    fs::create_directories(dir.File("in/sub"));
  }
  void TearDown() override {
    for (const char* name : kFaults) unsetenv(name);
  }

  // Runs the program on "in/" into a fresh "out/" with the test-only variables in `environment`.
  testing::ProgramResult Run(std::vector<std::string> arguments,
                             const std::vector<std::pair<const char*, std::string>>& environment) {
    fs::remove_all(dir.File("out"));
    fs::create_directories(dir.File("out"));
    for (const char* name : kFaults) unsetenv(name);
    for (const auto& [name, value] : environment) setenv(name, value.c_str(), 1);
    arguments.insert(arguments.begin(), {"-i", "in", "-o", "out"});
    return testing::RunProgram(PICTORIX_BINARY, arguments, dir.Path());
  }

  // What every run must leave: no temporary file anywhere, no helper process.
  void ExpectNothingLeft() {
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
      EXPECT_FALSE(IsTemporaryOutputName(entry.path().filename().string())) << entry.path();
    }
    EXPECT_TRUE(testing::ChildProcesses().empty());
  }

  static constexpr const char* kFaults[] = {
      "PICTORIX_TEST_HELPER_ABORT", "PICTORIX_TEST_HELPER_SLEEP", "PICTORIX_TEST_HELPER_PAUSE",
      "PICTORIX_TEST_RANDOM_SEED"};
  testing::TempDir dir;
};

TEST_F(ParallelRunTest, OneOrTwoHelpersMakeTheSameFilesAndLines) {
  // Seven files; the one in the middle of the walk is broken and another one crashes its helper.
  const std::vector<std::pair<std::string, int>> files = {
      {"in/a.tif", 1}, {"in/b.tif", 3}, {"in/c.tif", 2}, {"in/sub/d.tif", 1},
      {"in/e.tif", 1}, {"in/f.tif", 2}, {"in/g.tif", 1}};
  std::vector<std::pair<uint32_t, std::string>> walk;
  for (const auto& [name, pages] : files) {
    walk.emplace_back(WalkingBucket(dir.File(name)), name);
    const std::string path = dir.File(name);
    ASSERT_TRUE(testing::WriteTestTiff(path, pages, 40, 30));
    testing::SetModificationTime(path, kInputTime);
  }
  std::sort(walk.begin(), walk.end());
  testing::WriteBytes(dir.File(walk[3].second), "II*\0 broken");
  const std::string crashing = walk[3].second == "in/b.tif" ? "in/c.tif" : "in/b.tif";
  const std::vector<std::pair<const char*, std::string>> environment = {
      {"PICTORIX_TEST_RANDOM_SEED", "1234"},
      {"PICTORIX_TEST_HELPER_ABORT", fs::path(crashing).filename().string()}};

  // Files converted in parallel, and one at a time because a page is drawn at random.
  const std::vector<std::vector<std::string>> cases = {
      {"-d", "--filename-mask=%n%_%rnd%_%filename%.%ext%", "--file-timestamp=original"},
      {"-d", "--filename-mask=%n%_%rnd%_%filename%.%ext%", "--file-timestamp=original",
       "--tiff-frame-loading=random"},
  };
  for (const std::vector<std::string>& options : cases) {
    SCOPED_TRACE(options.back());
    std::vector<std::string> one = options;
    one.push_back("--jobs=1");
    const testing::ProgramResult alone = Run(one, environment);
    const Tree aloneTree = ReadTree(dir.File("out"));
    ExpectNothingLeft();
    std::vector<std::string> two = options;
    two.push_back("--jobs=2");
    const testing::ProgramResult helped = Run(two, environment);
    const Tree helpedTree = ReadTree(dir.File("out"));

    EXPECT_EQ(helped.exitCode, 2);
    EXPECT_EQ(alone.exitCode, 2);
    // Only the debug line that repeats "--jobs" may differ.
    const auto withoutJobs = [](std::vector<std::string> lines) {
      std::erase_if(lines, [](const std::string& line) { return line.starts_with("Jobs: "); });
      return lines;
    };
    EXPECT_TRUE(Contains(helped.lines, "Jobs: 2"));
    EXPECT_EQ(withoutJobs(helped.lines), withoutJobs(alone.lines));
    EXPECT_EQ(helpedTree, aloneTree);
    EXPECT_TRUE(Contains(helped.lines, "Files converted: 5 of 7")) << helped.out;
    EXPECT_EQ(
        std::count(helped.lines.begin(), helped.lines.end(), "[ERROR] Unable to convert the file!"),
        2);
    // The counter passes over the failed files: the five converted ones take 1 to 5.
    std::set<std::string> numbers;
    for (const auto& [name, state] : helpedTree) {
      numbers.insert(fs::path(name).filename().string().substr(0, 5));
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"00001", "00002", "00003", "00004", "00005"}));
    ExpectNothingLeft();
  }
}

TEST_F(ParallelRunTest, AHelperThatFailsCostsOnlyItsOwnFile) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<const char*, std::string>> environment;
    bool hugeBadFile = false;
  };
  const Case cases[] = {
      {"crash", {"--jobs=2"}, {{"PICTORIX_TEST_HELPER_ABORT", "bad.tif"}}},
      {"hang", {"--jobs=2", "--file-timeout=1"}, {{"PICTORIX_TEST_HELPER_SLEEP", "bad.tif"}}},
      // A flip needs the whole picture: the huge page is held whole, not streamed.
      {"memory", {"--jobs=2", "--memory-limit=64", "--flip-vertical"}, {}, true},
  };
  testing::WriteTestTiff(dir.File("in/good1.tif"), 1, 40, 30);
  testing::WriteTestTiff(dir.File("in/good2.tif"), 2, 40, 30);
  testing::WriteTestTiff(dir.File("in/sub/good3.tif"), 1, 40, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hugeBadFile && kAddressSanitizer) continue;
    // Two pages, so that the fault strikes with a temporary file already written; or one page
    // that needs about 100 MB in memory while its file stays small.
    if (c.hugeBadFile) {
      testing::WriteTestTiff(dir.File("in/bad.tif"), 1, 6000, 6000, TIFF_DEFLATE);
    } else {
      testing::WriteTestTiff(dir.File("in/bad.tif"), 2, 40, 30);
    }
    const testing::ProgramResult result = Run(c.options, c.environment);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(Contains(result.lines, "Files converted: 3 of 4")) << result.out;
    for (const char* output :
         {"out/good1.jpg", "out/good2[1].jpg", "out/good2[2].jpg", "out/sub/good3.jpg"}) {
      EXPECT_TRUE(fs::exists(dir.File(output))) << output;
    }
    EXPECT_FALSE(fs::exists(dir.File("out/bad.jpg")));
    EXPECT_FALSE(fs::exists(dir.File("out/bad[1].jpg")));
    ExpectNothingLeft();
  }
}

// "--file-timeout" counts seconds: a file that takes half a second more than usual is well
// within five of them, however quick the other files are.
TEST_F(ParallelRunTest, TheFileTimeoutCountsSeconds) {
  ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/quick.tif"), 1));
  ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/slow.tif"), 1));
  const testing::ProgramResult result =
      Run({"--jobs=2", "--file-timeout=5"}, {{"PICTORIX_TEST_HELPER_PAUSE", "slow.tif"}});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_TRUE(Contains(result.lines, "Files converted: 2 of 2")) << result.out;
  EXPECT_TRUE(fs::exists(dir.File("out/slow.jpg")));
  ExpectNothingLeft();
}

// However the walk orders the files, a run starts as many helpers as it may: one per processor
// core or as many as "--jobs" asks, no more than there are files, and no more than the memory
// budget holds with each helper's limit. They are all there once the first file is in hand.
TEST_F(ParallelRunTest, AsManyHelpersAsCoresJobsFilesAndMemoryAllow) {
  const int64_t budgetMb = MemoryBudgetBytes() >> 20;
  const struct {
    const char* name;
    std::vector<std::string> options;
    int files;
    size_t helpers;
  } cases[] = {
      // Each helper takes at least 512 MB of the budget by default.
      {"one per core",
       {},
       6,
       static_cast<size_t>(
           std::min<int64_t>({DefaultHelperCount(), 6, std::max<int64_t>(budgetMb / 512, 1)}))},
      {"as asked", {"--jobs=3"}, 6, 3},
      {"one per file", {"--jobs=5"}, 2, 2},
      {"memory for two", {"--jobs=4", "--memory-limit=" + std::to_string(budgetMb / 2)}, 6, 2},
      {"memory for one", {"--jobs=4", "--memory-limit=" + std::to_string(budgetMb + 1)}, 6, 1},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Folders of its own for each case: a helper of the case before, still ending, may yet put a
    // temporary file into that case's output folder, which would look like this run's first file.
    const std::string in = "in" + std::to_string(round);
    const std::string out = "out" + std::to_string(round++);
    fs::create_directories(dir.File(in));
    fs::create_directories(dir.File(out));
    for (int i = 0; i < c.files; ++i) {
      ASSERT_TRUE(testing::WriteTestTiff(dir.File(in + "/f" + std::to_string(i) + ".tif"), 1));
    }
    // One file never ends, so the run keeps its helpers until it is told to stop.
    setenv("PICTORIX_TEST_HELPER_SLEEP", "f0.tif", 1);
    std::vector<std::string> arguments = {"-i", in, "-o", out};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    testing::StartedProgram run(PICTORIX_BINARY, arguments, dir.Path());
    ASSERT_TRUE(run.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fs::is_empty(dir.File(out)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(fs::is_empty(dir.File(out))) << "no file was started";
    EXPECT_EQ(testing::ChildProcesses(run.Id()).size(), c.helpers);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish().exitCode, 143);
    ExpectNothingLeft();
  }
}

TEST_F(ParallelRunTest, AHugePageIsStreamedWithinTheMemoryLimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's own memory is not limited";
  // 36 megapixels, more than 100 MB held whole: over the limit unless streamed.
  testing::WriteTestTiff(dir.File("in/huge.tif"), 1, 6000, 6000, TIFF_DEFLATE);
  const testing::ProgramResult result = Run({"--jobs=2", "--memory-limit=64"}, {});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_TRUE(Contains(result.lines, "Files converted: 1 of 1")) << result.out;
  const Bitmap written = Adopt(FreeImage_Load(FIF_JPEG, dir.File("out/huge.jpg").c_str(), 0));
  EXPECT_EQ(WidthOf(written), 6000);
  EXPECT_EQ(HeightOf(written), 6000);
  ExpectNothingLeft();
}

TEST_F(ParallelRunTest, ARunWhereEveryFileFailsStillEndsCleanly) {
  testing::WriteBytes(dir.File("in/broken.tif"), "II*\0 broken");
  testing::WriteTestTiff(dir.File("in/crash.tif"), 2, 40, 30);
  const testing::ProgramResult result =
      Run({"--jobs=2"}, {{"PICTORIX_TEST_HELPER_ABORT", "crash.tif"}});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(testing::WithoutBanner(result.lines),
            (std::vector<std::string>{"Preparing...", "Importing...",
                                      "Import complete, new files added: 2", "Converting...",
                                      "Conversion stopped"}));
  EXPECT_TRUE(ReadTree(dir.File("out")).empty());
  ExpectNothingLeft();
}

}  // namespace
}  // namespace pictorix
