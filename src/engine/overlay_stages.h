// The frame and the watermark, painted over the image without changing its size. Both draw an
// RGBA overlay with the context's drawing facility and composite it over the 24-bit photograph.
#pragma once

#include "engine/bitmap.h"
#include "engine/conversion_context.h"
#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// `width` and `height` are the image's size after the resize stage. Both stages return a 24-bit
// image whenever they are switched on, drawn or not.
Bitmap FrameStage(Bitmap image, const Settings& settings, RunState& state,
                  const ConversionContext& context, int width, int height);

// Returns null, and so fails the page, when cropping to the free area leaves nothing of the
// watermark (an offset at least as large as the free area).
Bitmap WatermarkStage(Bitmap image, const Settings& settings, RunState& state,
                      const ConversionContext& context, int width, int height);

// The "Image" picture as a 32-bit watermark bitmap at "Image Opacity", in grey when "Image
// Greyscale" is on; null when it cannot be decoded.
Bitmap RenderImageWatermark(const Settings& settings, const DrawingFacility& drawing);

}  // namespace pictorix
