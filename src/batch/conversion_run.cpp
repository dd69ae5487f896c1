/*
 * Runs a conversion whose files are all decoded in helper processes: the worker's job gets the
 * pool as its conversions, an empty converter and the steady clock.
 */
#include "batch/conversion_run.h"

namespace pictorix {

// pool_ is declared before job_, so it is built before job_ stores its address.
HelperConversionRun::HelperConversionRun(const Settings& settings, RunState& state,
                                         const InputSet& inputs, ProgressShare& progress,
                                         const HelperOptions& helpers, DebugSink debug,
                                         const std::string& helperProgram, FileResultSink fileDone,
                                         const ShardPlan* shard)
    : pool_(settings, helpers, helperProgram), job_{settings, state,  inputs,
                                                    progress, {},     std::move(debug),
                                                    {},       &pool_, std::move(fileDone),
                                                    shard} {}

void HelperConversionRun::Run() { ConversionWorker(job_); }

}  // namespace pictorix
