// The conversion run: walks the input list, converts each file, keeps the naming counters,
// stamps the output files and publishes progress for the front end that started it. The
// per-file conversion is a parameter, so the run logic does not depend on the image engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "batch/progress_share.h"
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
};

// The thread procedure. The caller prepares `progress` (PrepareConversion) before starting it
// and reads the converted total after it has ended. Between files the worker waits while
// progress.pause is held and ends when progress.running is false.
void ConversionWorker(const ConversionJob& job);

// Creates the relative subfolder's folders below the output folder, one level at a time.
// Failures are left for the save to report.
void EnsureOutputSubfolder(const RunState& state);

// Before converting an item: RunState's input fields, the output subfolder when "Keep
// Subfolders" is on, and the "Processing:" and "File Format:" debug lines. `debug` is empty
// outside debug mode.
void BeginFile(const Settings& settings, RunState& state, const InputSet::Item& item,
               const DebugSink& debug);

// After a file's conversion returned `converted`: the result debug line and, for a saved file,
// a new "%rnd%" number, the next "%n%" counter and the file timestamp. Returns the duration to
// publish with the next file: 0 after a failure, else the elapsed time but at least 1000 ms.
int64_t FinishFile(const Settings& settings, RunState& state, bool converted, int64_t elapsedMs,
                   const DebugSink& debug);

// Gives the output file(s) of the file in hand the modification time that "File Timestamp"
// asks for: 1 the input file's, 2 "Custom Timestamp"; 0 leaves them. Also stamps the
// page-numbered files of a multi-page input. False when nothing could be stamped.
bool ApplyFileTimestamp(const Settings& settings, const RunState& state);

// "Custom Timestamp" counts local wall-clock seconds; this is the moment it names.
int64_t LocalSecondsToUnixTime(int64_t localSeconds);

}  // namespace pictorix
