/*
 * Passes one band of a page through each row stage in a fixed order, each stage taking the
 * previous result. The watermark member keeps its placement from the first band for later bands of
 * the page.
 */
#include "engine/stages/row_stages.h"

#include "engine/stages/colour_stages.h"
#include "engine/stages/geometry_stages.h"
#include "engine/stages/output_depth.h"

namespace pictorix {

Bitmap RowStages::Run(Bitmap image, int top) {
  // Page size after resizing plus this band's top row, so frame and watermark draw only their rows
  // of the page overlay.
  const PageWindow page{width_, height_, top};
  image = FlipStage(std::move(image), settings_);
  image = ColorCorrectionStage(std::move(image), settings_);
  image = GreyscaleStage(std::move(image), settings_);
  image = ThresholdStage(std::move(image), settings_);
  image = DitherStage(std::move(image), settings_);
  image = FrameStage(std::move(image), settings_, context_, page);
  image = watermark_(std::move(image), settings_, state_, context_, page);
  image = OutputDepthStage(std::move(image), state_);
  return image;
}

bool DitherWorksInBands(const Settings& settings) {
  // Dither off, or any algorithm other than FreeImage's Floyd–Steinberg, allows banding.
  return settings.doImageDither == 0 || DitherAlgorithmFor(settings.imageDitherAlgorithm) != FID_FS;
}

}  // namespace pictorix
