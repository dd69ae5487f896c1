// What a console run does with output names that files on disk already take: replace them,
// leave up-to-date inputs alone, or keep both under a numbered name.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/child_processes.h"
#include "engine/image_library.h"
#include "support/console_lines.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"

namespace pictorix {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kInputTime = 1300000000;  // long before any output is written

class ExistingOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialiseImageLibraries();
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    fs::create_directories(dir.File("in"));
    fs::create_directories(dir.File("out"));
    for (const auto& [name, pages] : {std::pair{"a.tif", 1}, {"m.tif", 3}}) {
      ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/") + name, pages));
      testing::SetModificationTime(dir.File("in/") + name, kInputTime);
    }
  }
  void TearDown() override { EXPECT_TRUE(testing::ChildProcesses().empty()); }

  testing::ProgramResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-i", "in", "-o", "out"});
    return testing::RunProgram(PICTORIX_BINARY, arguments, dir.Path());
  }
  // The last lines a run printed: its closing lines.
  static std::vector<std::string> Closing(const testing::ProgramResult& result, size_t count) {
    const auto& lines = result.lines;
    return {lines.end() - static_cast<long>(std::min(count, lines.size())), lines.end()};
  }
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir;
};

TEST_F(ExistingOutputsTest, OverwriteReplacesAndSaysNothingMore) {
  testing::WriteBytes(dir.File("out/a.jpg"), "mine");
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--existing=overwrite"}}) {
    const testing::ProgramResult result = Run(extra);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Closing(result, 2),
              (std::vector<std::string>{"Conversion complete", "Files converted: 2 of 2"}));
    EXPECT_NE(testing::ReadBytes(dir.File("out/a.jpg")), "mine");
  }
}

TEST_F(ExistingOutputsTest, SkipConvertsOnlyWhatIsMissingOrOlderThanItsInput) {
  // The profile key spells it as the option does.
  testing::WriteBytes(dir.File("skip.ini"), "[CLI]\r\n--existing=skip\r\n");
  const auto run = [&] { return Run({"--profile=skip.ini", "-d"}); };
  testing::ProgramResult result = run();
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(Closing(result, 2),
            (std::vector<std::string>{"Conversion complete", "Files converted: 2 of 2"}));
  const testing::FileTree first = testing::ReadTree(dir.File("out"), 0);
  ASSERT_EQ(first.size(), 4u);

  result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Closing(result, 3),
            (std::vector<std::string>{"Conversion complete", "Files converted: 0 of 2",
                                      "Files skipped: 2"}));
  EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(),
                       "[SKIPPED] Every output exists and is up to date"),
            2);
  EXPECT_EQ(testing::ReadTree(dir.File("out"), 0), first);

  // An input newer than its output, and an input one of whose pages is gone, are converted.
  testing::SetModificationTime(dir.File("in/a.tif"), time(nullptr) + 60);
  fs::remove(dir.File("out/m[2].jpg"));
  result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Closing(result, 2),
            (std::vector<std::string>{"Conversion complete", "Files converted: 2 of 2"}));
  EXPECT_EQ(testing::ReadTree(dir.File("out"), 0), first);

  testing::WriteBytes(dir.File("out/a.jpg"), "stale");
  testing::SetModificationTime(dir.File("out/a.jpg"), kInputTime - 1);
  result = run();
  EXPECT_EQ(Closing(result, 3),
            (std::vector<std::string>{"Conversion complete", "Files converted: 1 of 2",
                                      "Files skipped: 1"}));
  EXPECT_EQ(testing::ReadTree(dir.File("out"), 0), first);
}

TEST_F(ExistingOutputsTest, SkipAgreesWithTheOriginalTimestamp) {
  // Outputs that carry their input's own time are as new as it: up to date.
  ASSERT_EQ(Run({"--existing=skip", "--file-timestamp=original"}).exitCode, 0);
  const testing::ProgramResult again = Run({"--existing=skip", "--file-timestamp=original"});
  EXPECT_EQ(Closing(again, 1), std::vector<std::string>{"Files skipped: 2"});
}

TEST_F(ExistingOutputsTest, RenameNeverReplacesAFile) {
  testing::WriteBytes(dir.File("out/a.jpg"), "mine");
  testing::WriteBytes(dir.File("out/a (2).jpg"), "mine too");
  // Two inputs of one name meet too: a run that renames does not fail the second.
  ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/a.tiff"), 1));
  const testing::ProgramResult result = Run({"--existing=rename"});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(Closing(result, 2),
            (std::vector<std::string>{"Conversion complete", "Files converted: 3 of 3"}));
  EXPECT_EQ(testing::ReadBytes(dir.File("out/a.jpg")), "mine");
  EXPECT_EQ(testing::ReadBytes(dir.File("out/a (2).jpg")), "mine too");
  EXPECT_EQ(Names(dir.File("out")),
            (std::vector<std::string>{"a (2).jpg", "a (3).jpg", "a (4).jpg", "a.jpg", "m[1].jpg",
                                      "m[2].jpg", "m[3].jpg"}));
  ASSERT_EQ(Run({"--existing=rename"}).exitCode, 0);
  EXPECT_EQ(Names(dir.File("out")).size(), 12u);
  EXPECT_TRUE(fs::exists(dir.File("out/m[3] (2).jpg")));
  EXPECT_TRUE(fs::exists(dir.File("out/a (6).jpg")));

  // Replacing, the second input of a name still fails rather than undo the first.
  const testing::ProgramResult replacing = Run({});
  EXPECT_EQ(replacing.exitCode, 2);
}

}  // namespace
}  // namespace pictorix
