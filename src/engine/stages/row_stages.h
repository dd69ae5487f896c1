// The stages that work on a page row by row, in their order: mirroring left-right (and top-bottom
// on a page held whole), the colour stages, the dithers, the frame, the watermark and the output
// depth. They run on a band of rows of a page as on the whole page (a band from row 0 to the
// last) and give the very pixels of the whole page's result for those rows.
#pragma once

#include "engine/bitmap.h"
#include "engine/conversion_context.h"
#include "engine/run_state.h"
#include "engine/stages/overlay_stages.h"
#include "settings/settings.h"

namespace pictorix {

// Bands of a page for the ordered dithers start on rows whose distance from the page's last row
// is a multiple of this: FreeImage lays their patterns from the bottom row up, in periods of 4,
// 6, 8 and 16 rows.
inline constexpr int kBandRowAlignment = 48;

class RowStages {
 public:
  // One page, `width` x `height` after the resize stage. All references must outlive this.
  RowStages(const Settings& settings, RunState& state, const ConversionContext& context, int width,
            int height)
      : settings_(settings), state_(state), context_(context), width_(width), height_(height) {}

  // The band of `image`'s rows that begins at page row `top`, through every stage; null when a
  // stage failed the page.
  Bitmap Run(Bitmap image, int top);

 private:
  const Settings& settings_;
  RunState& state_;
  const ConversionContext& context_;
  const int width_;
  const int height_;
  WatermarkStage watermark_;
};

// Whether the ordered dithers are the only dither asked for, if any: error diffusion carries each
// row's error into the rows below, from the page's bottom row up, so it needs the page whole.
bool DitherWorksInBands(const Settings& settings);

}  // namespace pictorix
