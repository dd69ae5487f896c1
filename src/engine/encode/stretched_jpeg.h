// Encoding a large page on several threads. The page is cut into stretches of rows, each a whole
// number of restart intervals of one row of blocks; every stretch is encoded on its own as a
// complete JPEG with the page's tables, and the stretches' entropy-coded data are joined in order
// behind the first one's markers into one baseline JPEG. Restart markers reset the DC
// predictions, so a decoder reads the joined file exactly as a file encoded in one pass with the
// same restart interval. The cut depends on the page's width and sampling only, never on the
// number of threads: one thread and sixteen write the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/encode/jpeg_encoder_parts.h"

namespace pictorix {

// Large enough that starting a compressor and joining cost nothing worth measuring, small
// enough that a few stretches per thread stay a few megabytes.
inline constexpr uint64_t kStretchBytes = uint64_t{1} << 20;

struct StretchedPage {
  uint32_t width = 0;
  uint32_t height = 0;
  int components = 3;  // 1: grey; 3: RGB
  // About this much encoder input per stretch, rounded to a multiple of 8 rows of blocks (so
  // that the restart markers each stretch numbers from RST0 carry on across the joins).
  uint64_t stretchBytes = kStretchBytes;
  // Sets up a compressor whose destination and image height are set: size, colour space,
  // defaults, sampling, quality, density. Called for every stretch, so it must be the same each
  // time.
  std::function<void(jpeg_compress_struct*)> configure;
  // Writes the markers that follow the file's header (the ICC profile); first stretch only.
  std::function<void(jpeg_compress_struct*)> markers;
};

// Writes the finished file's bytes in order; false when they could not be written.
using ByteSink = std::function<bool(const uint8_t*, size_t)>;

// Encodes the rows `rows` gives, stretch by stretch on `threads` threads (the calling one feeds
// and writes; with 1, it encodes too), into `sink`. On EncoderFailed `message` says why, unless
// the sink failed.
EncodeEnd EncodeInStretches(const StretchedPage& page, RowFeed& rows, int threads,
                            const ByteSink& sink, std::string& message);

}  // namespace pictorix
