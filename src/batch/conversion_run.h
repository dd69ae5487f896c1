// A whole conversion run as both front ends start it: the worker walking the list, the files
// converted in helper processes, and which files failed.
#pragma once

#include <string>
#include <vector>

#include "batch/conversion_worker.h"
#include "batch/helper_options.h"
#include "engine/conversion_context.h"

namespace pictorix {

struct FileFailure {
  std::string path;
  std::string reason;  // empty when the conversion gave none
};

// Runs ConversionWorker on the calling thread until it ends; `progress` must have been prepared
// (PrepareConversion). The failed files are appended to `failures` in walking order when it is
// given. `debug` as for ConversionJob; `helperProgram` is the program started as the helpers
// (this one, normally).
void RunConversionInHelpers(const Settings& settings, RunState& state, const InputSet& inputs,
                            ProgressShare& progress, const HelperOptions& helpers,
                            const ConversionContext& context, DebugSink debug,
                            std::vector<FileFailure>* failures, const std::string& helperProgram);

}  // namespace pictorix
