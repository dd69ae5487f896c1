// The worker driving the real engine: numbering, failures, subfolders and timestamps on the
// files ConvertFile actually writes.
#include <FreeImage.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "batch/conversion_worker.h"
#include "batch/engine_converter.h"
#include "engine/encode/output_format.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"

namespace pictorix {
namespace {

TEST(EngineRunTest, NumbersSavedFilesInWalkingOrderAndStampsEveryPage) {
  testing::TempDir dir;
  Settings settings;
  SetDefaults(settings, true);
  // Page names differ by more than the page number: the width is in them too.
  settings.filenameMask = "%n%_%filename%_%width%.%ext%";
  settings.fileTimestamp = 1;
  settings.keepSubfolders = 1;
  RunState state;
  PrepareOutputFormat(settings, state, "jpg");
  state.outputFolder = dir.File("out/");
  std::filesystem::create_directory(state.outputFolder);

  std::filesystem::create_directory(dir.File("in"));
  ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/one.tif"), 1, 8, 8));
  testing::WriteBytes(dir.File("in/broken.tif"), "not a TIFF at all");
  ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/two.tif"), 2, 8, 8));
  InputSet inputs;
  for (const char* name : {"one.tif", "broken.tif", "two.tif"}) {
    const std::string path = dir.File(std::string("in/") + name);
    testing::SetModificationTime(path, 1000000000);
    inputs.Store(path, {true, name[0] == 't' ? "sub/" : ""});
  }

  // The names the walk must produce: only saved files take a number ("%n%" has five digits).
  std::vector<std::string> expected;
  int n = 1;
  for (const auto& item : inputs.Walk()) {
    const std::string number = "0000" + std::to_string(n);
    if (item.path.ends_with("one.tif")) {
      expected.push_back(number + "_one_8.jpg");
      ++n;
    }
    if (item.path.ends_with("two.tif")) {
      expected.push_back("sub/" + number + "_two_8[1].jpg");
      expected.push_back("sub/" + number + "_two_12[2].jpg");
      ++n;
    }
  }

  ProgressShare progress;
  progress.PrepareConversion();
  const ConversionContext context;
  ConversionWorker({settings, state, inputs, progress, EngineConverter(settings, context), {}, {}});

  EXPECT_EQ(progress.ConvertedTotal(), 2);
  EXPECT_EQ(state.counter, 3);
  for (const std::string& name : expected) {
    struct stat info {};
    ASSERT_EQ(stat(dir.File("out/" + name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000) << name;
  }
}

}  // namespace
}  // namespace pictorix
