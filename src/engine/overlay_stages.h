// The frame and the watermark, painted over the image without changing its size.
#pragma once

#include "engine/bitmap.h"
#include "engine/conversion_context.h"
#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// `width` and `height` are the image's size after the resize stage.
Bitmap FrameStage(Bitmap image, const Settings& settings, RunState& state,
                  const ConversionContext& context, int width, int height);

Bitmap WatermarkStage(Bitmap image, const Settings& settings, RunState& state,
                      const ConversionContext& context, int width, int height);

}  // namespace pictorix
