// The conversion run: walks the input list, converts each file, keeps the naming counters,
// stamps the output files and publishes progress for the front end that started it. The
// per-file conversion is a parameter, so the run logic does not depend on the image engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "batch/progress_share.h"
#include "batch/shards.h"
#include "engine/run_state.h"
#include "input/input_set.h"
#include "settings/settings.h"

namespace pictorix {

// Converts the file named by state.inputPath; true when it was saved.
using FileConverter = std::function<bool(RunState& state)>;
// Receives one debug line at a time, without a line end.
using DebugSink = std::function<void(std::string_view line)>;
// A monotonic millisecond tick.
using MillisecondClock = std::function<int64_t()>;
// Told of each file as it is finished, in walking order, on the worker's thread.
using FileResultSink = std::function<void(const FileResult& result)>;

// Where the files of a run are converted when that is not simply a FileConverter call: possibly
// elsewhere (helper processes) and ahead of the worker, but always handed back in walking order,
// so the worker keeps doing everything whose result depends on that order itself.
class FileConversions {
 public:
  virtual ~FileConversions() = default;
  // Before the first file: the run's files in walking order, and the run's state.
  virtual void Begin(const std::vector<InputSet::Item>& walk, const RunState& state) = 0;
  // Converts walk[index] and puts its output files in place under the names `state` gives
  // them now (the worker has set the file's input fields). True when the file counts as
  // converted. Called with rising indexes, perhaps leaving some out after a stop.
  virtual bool Convert(size_t index, RunState& state) = 0;
  // After the last file, or when the run stopped early: nothing started ahead may be left.
  virtual void End() = 0;
};

struct ConversionJob {
  const Settings& settings;
  RunState& state;
  const InputSet& inputs;
  ProgressShare& progress;
  FileConverter convert;
  // The console's line printer. Debug lines are written only when it is present and the mode
  // text is "DEBUG"; the window passes none.
  DebugSink debug;
  // Empty: the steady clock.
  MillisecondClock clock;
  // When set, files are converted through it and `convert` is not called by the worker.
  FileConversions* conversions = nullptr;
  // When set, receives each file's result as soon as it is in `progress`.
  FileResultSink fileDone = {};
  // When set, only the run's share of the list is converted, each file named as one run over
  // the whole list would name it: "%n%" by its place in the whole list, and no name that an
  // earlier file of another share writes.
  const ShardPlan* shard = nullptr;
};

// The thread procedure. The caller prepares `progress` (PrepareConversion) before starting it
// and reads the converted total after it has ended. Between files the worker waits while
// progress.pause is held and ends when progress.running is false. With "Existing Outputs" at
// skip, the inputs whose outputs are all up to date are found first and never converted.
void ConversionWorker(const ConversionJob& job);

// Creates the relative subfolder's folders below the output folder, one level at a time.
// Failures are left for the save to report.
void EnsureOutputSubfolder(const RunState& state);

// Before converting an item: RunState's input fields, the output subfolder when "Keep
// Subfolders" is on, and the "Processing:" and "File Format:" debug lines. `debug` is empty
// outside debug mode.
void BeginFile(const Settings& settings, RunState& state, const InputSet::Item& item,
               const DebugSink& debug);

// Why the file in hand failed, as state.failureReason says, or a plain "not converted" when
// nothing said why.
std::string FailureReason(const RunState& state);

// After a file's conversion returned `converted`: the result debug lines (a failure's reason
// on a line of its own after the error line) and, for a saved file,
// a new "%rnd%" number, the next "%n%" counter and the file timestamp. Returns the duration to
// publish with the next file: 0 after a failure, else the elapsed time but at least 1000 ms.
int64_t FinishFile(const Settings& settings, RunState& state, bool converted, int64_t elapsedMs,
                   const DebugSink& debug);

// Gives the files written for the input in hand (state.savedOutputs, page files included) the
// modification time that "File Timestamp" asks for: 1 the input file's, 2 "Custom Timestamp";
// 0 leaves them. False when nothing could be stamped.
bool ApplyFileTimestamp(const Settings& settings, const RunState& state);

// "Custom Timestamp" counts local wall-clock seconds; this is the moment it names.
int64_t LocalSecondsToUnixTime(int64_t localSeconds);

}  // namespace pictorix
