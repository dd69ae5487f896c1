// One batch cut into shares, so that a scheduler can start the same command many times (a
// Slurm job array, a Kubernetes Indexed Job) and each copy converts its own share.
//
// Every copy imports the whole input list and walks it as one run would; which share a file
// belongs to is computed from the whole list alone, the same way by every copy, so no copy
// needs to hear from another, nor even to know whether the others run at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pictorix {

// The share a run takes: `index` of `count`, counted from 0.
struct ShardChoice {
  int index = 0;
  int count = 1;
};

// Reads an environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Where a run takes its share from, or why it cannot. `detail` names what was wrong, for
// standard error; empty when `choice` holds.
struct ShardReading {
  ShardChoice choice;
  std::string detail;
  bool Ok() const { return detail.empty(); }
};

// The value of "--shard": "K/N" (0 <= K < N), or "auto" / "auto/N", which takes K (and N)
// from the scheduler's environment:
// - a Slurm array task: with "auto/N", K is SLURM_ARRAY_TASK_ID itself; with "auto", K is
//   SLURM_ARRAY_TASK_ID less SLURM_ARRAY_TASK_MIN, divided by SLURM_ARRAY_TASK_STEP, and N is
//   SLURM_ARRAY_TASK_COUNT;
// - a Kubernetes Indexed Job: K from JOB_COMPLETION_INDEX; N only from "auto/N", since the
//   Job's completion count reaches the pod in no variable.
ShardReading ReadShard(std::string_view value, const EnvironmentLookup& environment);

// The largest share count accepted.
inline constexpr int kMaxShards = 1 << 20;

// What a file weighs when the list is shared out: its size, and a fixed amount for opening,
// naming and writing it, so that many small files weigh something too.
inline constexpr int64_t kFileOverheadBytes = int64_t{256} << 10;
int64_t FileWeight(const std::string& path);

// The share of each file of `weights` (the whole list in walking order) among `count` shares,
// balanced by weight: heaviest first, each to the share carrying least so far (the lower share
// on a tie, the earlier file among equal weights). Depends on the weights and their order only.
std::vector<int> AssignShares(const std::vector<int64_t>& weights, int count);

// A run's share of a batch, as the conversion walks it.
struct ShardPlan {
  ShardChoice choice;
  std::vector<int> shareOf;  // the share of each file of the whole list, in walking order
  bool Mine(size_t place) const { return shareOf[place] == choice.index; }
  size_t MineCount() const;
};

}  // namespace pictorix
