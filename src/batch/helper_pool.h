// Converting a run's files in helper processes: as many at once as there are processor cores,
// each file in a process of its own that may crash, hang or run out of memory without taking
// the run along. The pool starts the helpers once per run, keeps them busy with the files just
// ahead of the worker, and hands each file back in walking order: the worker names the pages,
// moves them into place and counts them exactly as when it converts one file after the other.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/conversion_worker.h"
#include "batch/helper_options.h"
#include "batch/helper_process.h"
#include "batch/helper_protocol.h"

namespace pictorix {

// The running program, started again as a helper.
inline constexpr const char* kOwnProgram = "/proc/self/exe";

// True when a stage reads what the files before it left in RunState, so that the files must be
// converted one after the other for the result to stay the same: a text watermark naming "%n%",
// "%rnd%", "%width%", "%height%" or "%bpp%", or a page picked at random.
bool NeedsOneFileAtATime(const Settings& settings);

// The processor cores this process may run on.
int DefaultHelperCount();
// What all helpers of a run may take together: half of the machine's memory, or of the control
// group's limit when that is lower.
int64_t MemoryBudgetBytes();
// How many of `wanted` helpers start when each may take `perHelperBytes` and all together
// `budgetBytes`: at least one.
int HelpersWithinBudget(int wanted, int64_t perHelperBytes, int64_t budgetBytes);
// The budget shared evenly by `helpers`.
int64_t DefaultMemoryLimitBytes(int helpers);
// Five minutes, and two seconds more per megabyte of input: far beyond any real conversion.
int64_t DefaultFileTimeoutMs(int64_t fileBytes);

class HelperPool final : public FileConversions {
 public:
  // `settings` must outlive the pool. Files are only ever decoded in helpers: where none can
  // be started (a process limit), each file fails with that reason instead of being converted
  // in this process, which a crafted file could then take down with the whole run.
  explicit HelperPool(const Settings& settings, const HelperOptions& options,
                      std::string program = kOwnProgram);
  ~HelperPool() override;

  // All three must be called from the same thread: a helper dies with the thread that started it.
  void Begin(const std::vector<InputSet::Item>& walk, const RunState& state) override;
  bool Convert(size_t index, RunState& state) override;
  void End() override;

  // Helper processes running now.
  size_t RunningHelpers() const;

  // Why a helper could not be started in this run ("cannot start a helper process: Resource
  // temporarily unavailable"), for the front end to say once; empty while every one started.
  std::string StartProblem() const;

  // Stops the run at once, from any thread (a front end's stop, a signal): the file being
  // waited for fails as "interrupted" and Convert returns at once until the next Begin; End
  // then kills the busy helpers and removes their temporary files. The caller also clears
  // ProgressShare::running, so that the worker starts no further file.
  void Interrupt();

 private:
  struct Slot {
    std::unique_ptr<HelperProcess> process;  // null when it could not be (re)started
    std::optional<size_t> file;              // the walk index in hand
    int64_t deadlineMs = 0;
    int64_t limitMs = 0;  // the file's time limit
    int64_t startedMs = 0;
  };
  enum class FileState { Waiting, Running, Done };

  // A helper ready for the run's files; null when none could be started (StartProblem says why).
  std::unique_ptr<HelperProcess> StartHelper();
  // A helper started but never said it was ready.
  void NoteUnreadyHelper();
  void StartHelpers(size_t count);
  bool StartFile(Slot& slot, size_t file, const RunState& state);
  void StartFilesAhead(size_t index, const RunState& state);
  void WaitForHelpers();
  // A helper died, hung past its file's time limit or spoke garbage: its file fails for
  // `reason`, whatever it wrote is removed, and a fresh helper takes its place.
  void ReplaceHelper(Slot& slot, const std::string& reason);
  bool Commit(const HelperResult& result, RunState& state);
  // Removes the temporary files of the processes `owners` that no pending result holds.
  void RemoveTemporaryFiles(const std::set<pid_t>& owners);
  bool AnyHelper() const;

  const Settings& settings_;
  const HelperOptions options_;
  const std::string program_;

  std::vector<InputSet::Item> walk_;
  RunState run_;  // the run-wide fields every helper starts from
  bool oneAtATime_ = false;
  bool carryRandom_ = false;
  int64_t memoryLimitBytes_ = 0;

  std::vector<Slot> slots_;
  std::vector<FileState> files_;
  // Converted, not yet committed; nothing for a file whose helper failed.
  std::map<size_t, std::optional<HelperResult>> results_;
  std::map<size_t, std::string> failures_;  // why a file's helper failed
  std::map<size_t, int64_t> durations_;     // how long each converted file took its helper
  size_t nextToStart_ = 0;
  std::set<pid_t> helperIds_;  // every helper of the run, for the final clean-up
  std::string startProblem_;   // the first reason a helper could not be started
  mutable std::mutex startProblemLock_;

  std::atomic<bool> interrupted_{false};
  int wake_[2] = {-1, -1};  // a pipe that wakes the wait for helpers when interrupted
};

}  // namespace pictorix
