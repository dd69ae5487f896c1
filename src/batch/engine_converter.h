// The per-file conversion the front ends hand to ConversionWorker: the engine's ConvertFile
// with the run's settings and context.
#pragma once

#include "batch/conversion_worker.h"
#include "engine/conversion_context.h"

namespace pictorix {

// Both arguments are held by reference and must outlive the run.
FileConverter EngineConverter(const Settings& settings, const ConversionContext& context);

}  // namespace pictorix
