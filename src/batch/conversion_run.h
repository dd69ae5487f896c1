// A whole conversion run as both front ends start it: the worker walking the list with the
// files converted in helper processes.
#pragma once

#include <string>

#include "batch/conversion_worker.h"
#include "batch/helper_options.h"
#include "batch/helper_pool.h"

namespace pictorix {

class HelperConversionRun {
 public:
  // Everything given must outlive the run; `progress` must have been prepared
  // (PrepareConversion), and each file's result, with the reason of a failure, lands in its
  // results and, as the file is finished, in `fileDone` when given. `debug` and `shard` as for
  // ConversionJob; `helperProgram` is the program started as the helpers (this one, normally).
  HelperConversionRun(const Settings& settings, RunState& state, const InputSet& inputs,
                      ProgressShare& progress, const HelperOptions& helpers, DebugSink debug,
                      const std::string& helperProgram = kOwnProgram, FileResultSink fileDone = {},
                      const ShardPlan* shard = nullptr);

  // Runs the worker on the calling thread until it ends.
  void Run();

  // From any thread: ends the helpers at once; clear progress.running too.
  void Interrupt() { pool_.Interrupt(); }

  // Why helpers could not be started, when they could not: the run's files then failed.
  std::string StartProblem() const { return pool_.StartProblem(); }

 private:
  HelperPool pool_;  // files are decoded in helpers only, never in this process
  const ConversionJob job_;
};

}  // namespace pictorix
