/*
 * Turns the "--shard" value into a share index and count, and shares a batch's files out among the
 * shares. The value is either a literal K/N or "auto", which reads a Slurm array task's or a
 * Kubernetes Indexed Job's variables. Every reading path ends in Checked, which enforces the
 * allowed ranges, or in Refuse, which gives a message for standard error. AssignShares balances
 * files by weight with a greedy lightest-share rule, so every copy computes the same shares from
 * the same list.
 */
#include "batch/shards.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <optional>
#include <queue>

#include "engine/encode/output_file.h"
#include "settings/text_case.h"

namespace pictorix {
namespace {

// A whole number of plain decimal digits, nothing before or after.
std::optional<int64_t> ReadCount(std::string_view text) {
  // Twelve digits keep any value far inside int64_t, so from_chars cannot overflow; empty text is
  // refused here too.
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a leading minus, so "-3" parses and is refused by the value check; trailing
  // text such as "3x" fails the end check.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

ShardReading Refuse(std::string detail) { return {{}, "--shard: " + std::move(detail)}; }

// Example: index 3 with count 3 is refused as "share 3 of 3; shares count from 0 to 2". Index is
// never negative here, since every caller passes either a ReadCount value or a Slurm offset
// already checked to be at least zero.
ShardReading Checked(int64_t index, int64_t count, std::string_view from) {
  if (count < 1 || count > kMaxShards) {
    return Refuse(std::string(from) + "a count of " + std::to_string(count) +
                  " shares; allowed are 1 to " + std::to_string(kMaxShards));
  }
  if (index >= count) {
    return Refuse(std::string(from) + "share " + std::to_string(index) + " of " +
                  std::to_string(count) + "; shares count from 0 to " + std::to_string(count - 1));
  }
  // Both casts fit in int because count is at most kMaxShards and index is below count.
  return {{static_cast<int>(index), static_cast<int>(count)}, {}};
}

// K and N of a Slurm array task. With the count given, the task ID is the share itself, so that
// a part of the array (--array=5,17) can convert those shares again. Without it, the task IDs
// are taken as MIN, MIN + STEP, ... (--array=1-8 and --array=0-30:10 as well as the plain 0-3).
ShardReading FromSlurm(const EnvironmentLookup& environment, std::optional<int64_t> givenCount) {
  // An unset variable and one that is not a whole number both give nullopt.
  const auto read = [&](const char* name) -> std::optional<int64_t> {
    const char* text = environment(name);
    return text != nullptr ? ReadCount(text) : std::nullopt;
  };
  const std::optional<int64_t> id = read("SLURM_ARRAY_TASK_ID");
  if (!id) return Refuse("SLURM_ARRAY_TASK_ID is no whole number");
  if (givenCount) return Checked(*id, *givenCount, "the Slurm array task gives ");
  const std::optional<int64_t> count = read("SLURM_ARRAY_TASK_COUNT");
  if (!count) {
    return Refuse(
        "a Slurm array task needs SLURM_ARRAY_TASK_COUNT as a whole number, or write "
        "--shard=auto/N");
  }
  const int64_t first = read("SLURM_ARRAY_TASK_MIN").value_or(0);
  // A zero step is raised to 1, so the division and remainder below never divide by zero.
  const int64_t step = std::max<int64_t>(read("SLURM_ARRAY_TASK_STEP").value_or(1), 1);
  // Example: --array=0-30:10 sets MIN 0, STEP 10 and COUNT 4. ID 20 gives share (20-0)/10 = 2. ID
  // 25 leaves a remainder and is refused. ID 40 gives 4, which is not below 4, and is refused.
  if (*id < first || (*id - first) % step != 0 || (*id - first) / step >= *count) {
    return Refuse("Slurm array task " + std::to_string(*id) + " is not one of " +
                  std::to_string(*count) + " evenly spaced tasks from " + std::to_string(first) +
                  "; submit --array=0-" + std::to_string(*count - 1) +
                  ", or write --shard=auto/N to take the task ID as the share");
  }
  return Checked((*id - first) / step, *count, "the Slurm array gives ");
}

}  // namespace

ShardReading ReadShard(std::string_view value, const EnvironmentLookup& environment) {
  // Without a slash, substr(0, npos) makes `first` the whole value and `count` stays empty.
  const size_t slash = value.find('/');
  const std::string_view first = value.substr(0, slash);
  std::optional<int64_t> count;
  if (slash != std::string_view::npos) {
    count = ReadCount(value.substr(slash + 1));
    // "3/" and "3/x" both end up here, because the text after the slash is empty or not a number.
    if (!count) return Refuse(Quoted(value) + ": write K/N, auto or auto/N (N a whole number)");
  }
  if (EqualsIgnoringAsciiCase(first, "auto")) {
    // When both schedulers' variables are set, the Slurm reading wins.
    if (environment("SLURM_ARRAY_TASK_ID") != nullptr) return FromSlurm(environment, count);
    if (const char* index = environment("JOB_COMPLETION_INDEX")) {
      const std::optional<int64_t> k = ReadCount(index);
      if (!k) return Refuse("JOB_COMPLETION_INDEX=" + Quoted(index) + " is no whole number");
      if (!count) {
        return Refuse(
            "a Kubernetes Indexed Job does not tell its pods the completion count: write "
            "--shard=auto/N with N = the completions of the Job");
      }
      return Checked(*k, *count, "the Kubernetes Indexed Job gives ");
    }
    return Refuse(
        "auto needs a Slurm array task (SLURM_ARRAY_TASK_ID) or a Kubernetes Indexed Job "
        "(JOB_COMPLETION_INDEX), and neither is set; outside them write --shard=K/N");
  }
  const std::optional<int64_t> index = ReadCount(first);
  // Refuses a bare "3", which has no count, and "x/4", whose first part is not a number.
  if (!index || !count) return Refuse(Quoted(value) + ": write K/N, auto or auto/N");
  return Checked(*index, *count, "");
}

int64_t FileWeight(const std::string& path) { return FileSize(path) + kFileOverheadBytes; }

std::vector<int> AssignShares(const std::vector<int64_t>& weights, int count) {
  std::vector<int> shareOf(weights.size(), 0);
  // With one share or fewer, every file stays in share 0 and no sorting is done.
  if (count <= 1) return shareOf;
  std::vector<size_t> order(weights.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorting is descending by weight, and the stable sort keeps the earlier file first among equal
  // weights.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return weights[a] > weights[b]; });
  // (load, share), the lightest first and the lower share among equals.
  using Load = std::pair<int64_t, int>;
  // std::greater makes this a min-heap on (load, share), so the top is the lightest share and,
  // among equal loads, the lower share number.
  std::priority_queue<Load, std::vector<Load>, std::greater<>> lightest;
  for (int share = 0; share < count; ++share) lightest.push({0, share});
  // Example: weights {5,3,3,2} with 2 shares. File 0 goes to share 0 (load 5) and file 1 to share
  // 1 (load 3). File 2 goes to share 1 (load 6), and file 3 to share 0 (load 7), giving {0,1,1,0}.
  for (const size_t file : order) {
    auto [load, share] = lightest.top();
    lightest.pop();
    shareOf[file] = share;
    lightest.push({load + weights[file], share});
  }
  return shareOf;
}

size_t ShardPlan::MineCount() const {
  // Counts the files of the whole list whose share equals this run's index.
  return static_cast<size_t>(std::count(shareOf.begin(), shareOf.end(), choice.index));
}

}  // namespace pictorix
