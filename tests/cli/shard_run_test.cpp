// A batch cut into shares: the shares, each run on its own into one output folder, write
// exactly the files one run writes, byte for byte, and fail the files one run fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "batch/child_processes.h"
#include "engine/image_library.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"

namespace pictorix {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kInputTime = 1300000000;

// How a run (or a share) ended: its files, out of how many, and the exit status.
struct Outcome {
  int converted = 0;
  int files = 0;
  int exitCode = 0;
};

class ShardRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::AdoptOrphans();
    InitialiseImageLibraries();
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    // Files of several sizes and page counts; two names twice in two folders, once with one
    // page each and once with several.
    const std::vector<std::tuple<const char*, int, int>> files = {
        {"in/a.tif", 1, 40},     {"in/b.tif", 3, 30},     {"in/big.tif", 1, 300},
        {"in/sub/a.tif", 1, 50}, {"in/sub/c.tif", 1, 20}, {"in/sub/deeper/b.tif", 2, 60},
        {"in/e.tif", 2, 90},
    };
    for (const auto& [name, pages, width] : files) {
      fs::create_directories(fs::path(dir.File(name)).parent_path());
      ASSERT_TRUE(testing::WriteTestTiff(dir.File(name), pages, width, 30));
      testing::SetModificationTime(dir.File(name), kInputTime);
    }
  }

  testing::ProgramResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-i", "in", "-o", "out"});
    return testing::RunProgram(PICTORIX_BINARY, arguments, dir.Path());
  }

  static Outcome OutcomeOf(const testing::ProgramResult& result) {
    Outcome outcome{0, 0, result.exitCode};
    const std::regex converted("Files converted: ([0-9]+) of ([0-9]+)");
    const std::regex share("Shard [0-9]+/[0-9]+: ([0-9]+) of [0-9]+ files");
    for (const std::string& line : result.lines) {
      std::smatch m;
      if (std::regex_match(line, m, converted)) {
        outcome.converted = std::stoi(m[1]);
        outcome.files = std::stoi(m[2]);
      } else if (std::regex_match(line, m, share)) {
        outcome.files = std::stoi(m[1]);
      }
    }
    return outcome;
  }

  void FreshOutput() {
    fs::remove_all(dir.File("out"));
    fs::create_directories(dir.File("out"));
  }

  testing::FileTree Written() { return testing::ReadTree(dir.File("out"), kInputTime); }

  testing::TempDir dir;
};

TEST_F(ShardRunTest, SharesTogetherWriteWhatOneRunWrites) {
  struct Case {
    std::vector<std::string> options;
    int count;
  };
  const Case cases[] = {
      // Counters by the place in the whole list; the timestamp goes with the files.
      {{"--filename-mask=%n%_%filename[u]%.%ext%", "--file-timestamp=original"}, 3},
      // Without subfolders the two a.tif meet, and the pages of the two b.tif: the later input
      // fails, whichever share has it.
      {{"--no-subfolders"}, 2},
      // More shares than files: some have nothing to do, and say so.
      {{"--filename-mask=%filename%_%n%.%ext%"}, 9},
      {{}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options) + " in " + std::to_string(c.count));
    FreshOutput();
    const testing::ProgramResult whole = Run(c.options);
    const Outcome one = OutcomeOf(whole);
    const testing::FileTree oneTree = Written();
    ASSERT_FALSE(oneTree.empty()) << whole.out;

    // The later shares first: a share must not replace what an earlier one would have written,
    // nor write where one run would have refused.
    FreshOutput();
    Outcome together;
    for (int share = c.count - 1; share >= 0; --share) {
      std::vector<std::string> options = c.options;
      options.push_back("--shard=" + std::to_string(share) + "/" + std::to_string(c.count));
      const testing::ProgramResult part = Run(options);
      const Outcome outcome = OutcomeOf(part);
      EXPECT_EQ(outcome.exitCode, outcome.converted == outcome.files ? 0 : 2) << part.out;
      together.converted += outcome.converted;
      together.files += outcome.files;
    }
    EXPECT_EQ(together.converted, one.converted);
    EXPECT_EQ(together.files, one.files);
    EXPECT_EQ(Written(), oneTree);
  }
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

TEST_F(ShardRunTest, NamesThatNeedThePageReplaceNoFileOfAnotherShare) {
  // Named by the height of their first page, every input of the tree meets on "30.jpg": a share
  // cannot foresee that, so the one that comes second replaces nothing and fails instead.
  FreshOutput();
  int converted = 0;
  for (const char* share : {"1/2", "0/2"}) {
    const testing::ProgramResult part =
        Run({"--filename-mask=%height%.%ext%", "--tiff-frame-loading=first", "--no-subfolders",
             "-d", std::string("--shard=") + share});
    converted += OutcomeOf(part).converted;
    if (std::string(share) == "0/2") {
      EXPECT_NE(part.out.find("[ERROR] Reason: name already exists"), std::string::npos)
          << part.out;
    }
  }
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(Written().size(), 1u);
}

TEST_F(ShardRunTest, AutoTakesTheShareFromASlurmArrayTask) {
  setenv("SLURM_ARRAY_TASK_ID", "1", 1);
  setenv("SLURM_ARRAY_TASK_COUNT", "2", 1);
  FreshOutput();
  const testing::ProgramResult part = Run({"--shard=auto"});
  unsetenv("SLURM_ARRAY_TASK_ID");
  unsetenv("SLURM_ARRAY_TASK_COUNT");
  bool named = false;
  for (const std::string& line : part.lines) named = named || line.starts_with("Shard 1/2: ");
  EXPECT_TRUE(named) << part.out;
  EXPECT_EQ(part.exitCode, 0) << part.out;
}

}  // namespace
}  // namespace pictorix
