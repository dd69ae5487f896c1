// What a worker thread and its front end share while an import or a conversion runs: a few
// progress fields under one lock, the running flag the front end clears to stop the worker, and
// a gate the front end closes while it asks the user whether to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pictorix {

// Holds a worker between two steps (files, entries, lines) while the front end asks its stop
// question. The worker never waits here with ProgressLock held, so the front end can keep
// reading progress while the question is open.
class PauseGate {
 public:
  // Front end: the worker stops at its next step until Release.
  void Hold() {
    std::lock_guard guard(mutex_);
    held_ = true;
  }

  void Release() {
    {
      std::lock_guard guard(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }

  // Worker: returns at once unless the gate is held, else when it is released.
  void WaitWhileHeld() {
    std::unique_lock guard(mutex_);
    if (!held_) return;
    ++waiting_;
    changed_.notify_all();
    changed_.wait(guard, [this] { return !held_; });
    --waiting_;
  }

  // Front end: true once a worker is standing at the held gate; false after `timeout`.
  bool WaitForWorker(std::chrono::milliseconds timeout) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, timeout, [this] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int waiting_ = 0;
};

// What became of one file of a conversion run, for the front end's failure details.
struct FileResult {
  std::string inputPath;
  bool converted = false;
  // Why it failed, in a few words: "unreadable data on page 2", "helper crashed with signal 11
  // (Segmentation fault)", "timed out after 300 s", "page 1 needs 9000 MB, over the limit of
  // 4000 MB", "unsupported compression 50013 on page 1", "cannot write: No space left on
  // device", "name already written by /in/a.tif". Empty for a converted file.
  std::string reason;
  std::vector<std::string> outputs;  // the files written for it, page files included
  // Left alone because every output existed and was at least as new as the input.
  bool skipped = false;
  int64_t bytesRead = 0;     // the input's size
  int64_t bytesWritten = 0;  // the outputs' sizes together
  int64_t milliseconds = 0;  // how long converting it took
};

// A copy of the fields a front end shows while the worker runs.
struct ProgressSnapshot {
  int32_t index = 0;
  std::string currentFile;
  int64_t lastDuration = 0;
  int32_t finished = 0;  // files done, whatever became of them
  int32_t failed = 0;
  int32_t skipped = 0;
};

struct ProgressShare {
  // ProgressLock: guards index, currentFile, lastDuration, convertedTotal, results and
  // failedTotal.
  std::mutex lock;
  int32_t index = 0;           // 1-based step now in hand (file, top-level entry or list line)
  std::string currentFile;     // the file being converted
  int64_t lastDuration = 0;    // milliseconds the previous file took; 0 after a failure
  int32_t convertedTotal = 0;  // files converted, or files added by the imports since reset
  // One entry per file the conversion worker finished, in walking order, added as each ends.
  std::vector<FileResult> results;
  int32_t failedTotal = 0;   // of results, the files that failed
  int32_t skippedTotal = 0;  // and those left alone as up to date

  // Written under the lock by the front end, read by the worker without it.
  std::atomic<bool> running{false};

  PauseGate pause;

  // Before an import: the total is left alone so that several imports can add up.
  void PrepareImport() {
    std::lock_guard guard(lock);
    index = 0;
    currentFile.clear();
    running = true;
  }

  // Before a conversion run.
  void PrepareConversion() {
    std::lock_guard guard(lock);
    index = 0;
    currentFile.clear();
    lastDuration = 0;
    convertedTotal = 0;
    results.clear();
    failedTotal = 0;
    skippedTotal = 0;
    running = true;
  }

  void ResetTotal() {
    std::lock_guard guard(lock);
    convertedTotal = 0;
  }

  // The front end's stop request; the worker finishes the step in hand.
  void RequestStop() {
    std::lock_guard guard(lock);
    running = false;
  }

  ProgressSnapshot Read() {
    std::lock_guard guard(lock);
    return {index,       currentFile, lastDuration, static_cast<int32_t>(results.size()),
            failedTotal, skippedTotal};
  }

  // The files finished so far (all of them once the worker has ended).
  std::vector<FileResult> Results() {
    std::lock_guard guard(lock);
    return results;
  }

  int32_t ConvertedTotal() {
    std::lock_guard guard(lock);
    return convertedTotal;
  }
};

}  // namespace pictorix
