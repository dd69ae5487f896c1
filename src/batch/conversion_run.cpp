#include "batch/conversion_run.h"

#include "batch/engine_converter.h"

namespace pictorix {

HelperConversionRun::HelperConversionRun(const Settings& settings, RunState& state,
                                         const InputSet& inputs, ProgressShare& progress,
                                         const HelperOptions& helpers,
                                         const ConversionContext& context, DebugSink debug,
                                         const std::string& helperProgram)
    : convert_(EngineConverter(settings, context)),
      pool_(settings, helpers, convert_, helperProgram),
      job_{settings, state, inputs, progress, convert_, std::move(debug), {}, &pool_} {}

void HelperConversionRun::Run() { ConversionWorker(job_); }

}  // namespace pictorix
