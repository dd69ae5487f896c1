// A page that is read, and worked on, a band of rows at a time, from the top down, so that no
// stage needs more of it than a few bands.
#pragma once

#include <cstdint>
#include <string>

#include "engine/bitmap.h"

namespace pictorix {

class BandSource {
 public:
  virtual ~BandSource() = default;
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  // The next `rows` rows of the page (fewer where the page ends), as a bitmap of the kind the
  // whole-picture path holds at this point; null when they cannot be had.
  virtual Bitmap Next(uint32_t rows) = 0;
};

}  // namespace pictorix
