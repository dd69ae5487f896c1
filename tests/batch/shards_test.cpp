// Shares of a batch: read from "--shard" and the scheduler's environment, balanced by work, and
// walked so that the shares together convert every file of the list once, named as one run
// names it.
#include "batch/shards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "batch/conversion_worker.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

using Environment = std::map<std::string, std::string>;

EnvironmentLookup LookupIn(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

TEST(ReadShard, ExplicitAndFromTheScheduler) {
  const Environment none;
  const Environment slurm = {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "4"}};
  const Environment slurmFromOne = {{"SLURM_ARRAY_TASK_ID", "3"},
                                    {"SLURM_ARRAY_TASK_COUNT", "4"},
                                    {"SLURM_ARRAY_TASK_MIN", "1"},
                                    {"SLURM_ARRAY_TASK_STEP", "1"}};
  const Environment slurmStepped = {{"SLURM_ARRAY_TASK_ID", "20"},
                                    {"SLURM_ARRAY_TASK_COUNT", "4"},
                                    {"SLURM_ARRAY_TASK_MIN", "0"},
                                    {"SLURM_ARRAY_TASK_STEP", "10"}};
  const Environment kubernetes = {{"JOB_COMPLETION_INDEX", "5"}};
  struct Case {
    const char* value;
    const Environment& environment;
    int index;  // -1: refused, with `why` in the detail
    int count;
    const char* why;
  };
  const Case cases[] = {
      {"0/1", none, 0, 1, ""},
      {"3/4", none, 3, 4, ""},
      {"AUTO", slurm, 2, 4, ""},
      {"auto/4", slurm, 2, 4, ""},
      {"auto", slurmFromOne, 2, 4, ""},
      {"auto", slurmStepped, 2, 4, ""},
      {"auto/8", kubernetes, 5, 8, ""},
      {"4/4", none, -1, 0, "shares count from 0 to 3"},
      {"1/0", none, -1, 0, "allowed are 1 to"},
      {"-1/4", none, -1, 0, "write K/N"},
      {"1", none, -1, 0, "write K/N"},
      {"1/4x", none, -1, 0, "write K/N"},
      {"auto", none, -1, 0, "neither is set"},
      {"auto/32", slurm, 2, 32, ""},  // a part of an array, run again
      {"auto/2", slurm, -1, 0, "share 2 of 2"},
      {"auto", kubernetes, -1, 0, "the completions of the Job"},
      {"auto/5", kubernetes, -1, 0, "share 5 of 5"},
      {"auto", Environment{{"SLURM_ARRAY_TASK_ID", "1"}}, -1, 0, "SLURM_ARRAY_TASK_COUNT"},
      {"auto",
       Environment{{"SLURM_ARRAY_TASK_ID", "15"},
                   {"SLURM_ARRAY_TASK_COUNT", "4"},
                   {"SLURM_ARRAY_TASK_STEP", "10"}},
       -1, 0, "--array=0-3"},
      {"auto", Environment{{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, -1, 0,
       "--shard=auto/N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ShardReading reading = ReadShard(c.value, LookupIn(c.environment));
    if (c.index < 0) {
      EXPECT_FALSE(reading.Ok());
      EXPECT_NE(reading.detail.find(c.why), std::string::npos) << reading.detail;
    } else {
      ASSERT_TRUE(reading.Ok()) << reading.detail;
      EXPECT_EQ(reading.choice.index, c.index);
      EXPECT_EQ(reading.choice.count, c.count);
    }
  }
}

// The worker over every share of a list converts each file once, with the counter one run over
// the whole list gives it, and the shares carry loads no further apart than the heaviest file.
TEST(Shares, TogetherConvertTheWholeListOnceWithGlobalCounters) {
  struct Case {
    const char* what;
    std::vector<int64_t> sizes;  // in walking order
    int count;
  };
  const int64_t mb = int64_t{1} << 20;
  const Case cases[] = {
      {"one share", {10, 20, 30}, 1},
      {"more shares than files", {10, 20}, 5},
      {"a single file", {7}, 3},
      {"a few huge files among many small", {900 * mb, 5, 5, 800 * mb, 5, 5, 5, 5, 700 * mb, 5}, 3},
      {"equal files", {100, 100, 100, 100, 100, 100, 100}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    InputSet inputs;
    std::vector<int64_t> weights;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      // The sizes go to the files in walking order; sparse files cost no disk.
      inputs.Store(dir.File(std::to_string(i) + ".tif"), {true, ""});
    }
    const std::vector<InputSet::Item> walk = inputs.Walk();
    for (size_t place = 0; place < walk.size(); ++place) {
      testing::WriteBytes(walk[place].path, "");
      std::filesystem::resize_file(walk[place].path, static_cast<uintmax_t>(c.sizes[place]));
      weights.push_back(FileWeight(walk[place].path));
    }
    const std::vector<int> shareOf = AssignShares(weights, c.count);

    std::map<std::string, int32_t> counters;  // what one run over the list gives each file
    for (size_t place = 0; place < walk.size(); ++place) {
      counters[walk[place].path] = 1 + static_cast<int32_t>(place);
    }
    std::map<std::string, int32_t> converted;
    std::vector<int64_t> loads(static_cast<size_t>(c.count), 0);
    for (int share = 0; share < c.count; ++share) {
      const ShardPlan plan{{share, c.count}, shareOf};
      Settings settings;
      SetDefaults(settings, true);
      settings.fileTimestamp = 0;
      RunState state;
      state.outputFolder = dir.File("out/");
      state.outputExtension = "jpg";
      std::filesystem::create_directories(state.outputFolder);
      ProgressShare progress;
      progress.PrepareConversion();
      const auto convert = [&](RunState& s) {
        EXPECT_TRUE(converted.emplace(s.inputPath, s.counter).second) << s.inputPath;
        loads[static_cast<size_t>(share)] += FileWeight(s.inputPath);
        return true;
      };
      ConversionWorker({settings, state, inputs, progress, convert, {}, {}, nullptr, {}, &plan});
      EXPECT_EQ(progress.ConvertedTotal(), static_cast<int32_t>(plan.MineCount()));
    }
    EXPECT_EQ(converted, counters);
    const auto [lightest, heaviest] = std::minmax_element(loads.begin(), loads.end());
    EXPECT_LE(*heaviest - *lightest, *std::max_element(weights.begin(), weights.end()));
  }
}

}  // namespace
}  // namespace pictorix
