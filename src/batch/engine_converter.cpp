/*
 * Wraps the engine's ConvertFile, bound to one run's settings and context, as the worker's
 * per-file converter.
 */
#include "batch/engine_converter.h"

#include "engine/convert_file.h"

namespace pictorix {

FileConverter EngineConverter(const Settings& settings, const ConversionContext& context) {
  return [&settings, &context](RunState& state) { return ConvertFile(settings, state, context); };
}

}  // namespace pictorix
