// The frame and the watermark, painted over the image without changing its size. Both draw an
// RGBA overlay with the context's drawing facility and composite it over the 24-bit photograph.
#pragma once

#include "engine/bitmap.h"
#include "engine/conversion_context.h"
#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// Where a band of rows lies in its page: the page's size after the resize stage, and the page
// row that is the band's first. A whole page is the band at row 0.
struct PageWindow {
  int width = 0;
  int height = 0;
  int top = 0;
};

// Both stages return a 24-bit image whenever they are switched on, drawn or not. `image` is the
// band of the page that `page` says; what is drawn over it is exactly the part of the whole
// page's overlay that falls on those rows.
Bitmap FrameStage(Bitmap image, const Settings& settings, const ConversionContext& context,
                  const PageWindow& page);

// The watermark of one page: rendered and placed once, when the first band comes, and laid over
// every band. Rendering reads the state as the page's first band finds it.
class WatermarkStage {
 public:
  // Null, and so a failed page, when cropping to the free area leaves nothing of the watermark
  // (an offset at least as large as the free area).
  Bitmap operator()(Bitmap image, const Settings& settings, RunState& state,
                    const ConversionContext& context, const PageWindow& page);

 private:
  bool Prepare(const Settings& settings, RunState& state, const ConversionContext& context,
               const PageWindow& page);

  bool prepared_ = false;
  bool vanished_ = false;  // cropped to nothing
  Bitmap mark_;            // null: nothing to draw
  int64_t x_ = 0;          // where its top-left corner lies in the page
  int64_t y_ = 0;
};

// The "Image" picture as a 32-bit watermark bitmap at "Image Opacity", in grey when "Image
// Greyscale" is on; null when it cannot be decoded.
Bitmap RenderImageWatermark(const Settings& settings, const DrawingFacility& drawing);

}  // namespace pictorix
