// Resizing a page that arrives in bands: each row is filtered across, and the filtered rows are
// combined down a sliding window, so that only the rows one output row needs are held. A large
// reduction first averages whole blocks of pixels while reading (exact, and cheap), then filters
// what is left; reductions to half or more are filtered all the way.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/decode/band_source.h"
#include "engine/stages/geometry_stages.h"

namespace pictorix {

class ResizedBands : public BandSource {
 public:
  // Bands of `source`, brought to `target` with the filter FreeImage names `filter`. The bands
  // are 8-bit (with the source's grey palette) for grey and bilevel pages, 24-bit for colour
  // ones: alpha is not kept, as nothing after the resize stage draws with it.
  ResizedBands(BandSource& source, PageSize target, FREE_IMAGE_FILTER filter);
  ~ResizedBands() override;

  uint32_t Width() const override { return static_cast<uint32_t>(target_.width); }
  uint32_t Height() const override { return static_cast<uint32_t>(target_.height); }
  Bitmap Next(uint32_t rows) override;

  // Whether the source was reduced by averaging blocks before filtering, across and down.
  int BlockWidth() const { return blockX_; }
  int BlockHeight() const { return blockY_; }

 private:
  struct Taps;
  // Reads the next rows of the source, block-averaged, into `reduced_`; false at the end or on
  // failure.
  bool ReadReduced();
  // The filtered-across row `y` of the reduced page; null when it cannot be had.
  const float* FilteredRow(int y);

  BandSource& source_;
  const PageSize target_;
  int blockX_ = 1;
  int blockY_ = 1;
  int reducedWidth_ = 0;
  int reducedHeight_ = 0;
  int channels_ = 0;
  bool failed_ = false;
  Bitmap templateBand_;  // palette and resolution for the output bands
  std::unique_ptr<Taps> across_;
  std::unique_ptr<Taps> down_;
  // Reduced rows read ahead and not yet filtered, from `reducedFirst_` on.
  std::vector<std::vector<uint8_t>> reduced_;
  int reducedFirst_ = 0;
  int reducedRead_ = 0;  // reduced rows read so far
  // Filtered rows kept for the window, from `windowFirst_` on.
  std::vector<std::vector<float>> window_;
  int windowFirst_ = 0;
  int nextRow_ = 0;  // the next output row
};

// The filter's weight at `x` source pixels from a pixel's centre, and how far it reaches.
double ResizeFilterWeight(FREE_IMAGE_FILTER filter, double x);
double ResizeFilterReach(FREE_IMAGE_FILTER filter);

}  // namespace pictorix
