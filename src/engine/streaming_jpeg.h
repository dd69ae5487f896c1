// Converting a huge page without ever holding it whole: read strip by strip (or a row of tiles at
// a time) with libtiff and encoded row by row with libjpeg, in memory bounded by a strip or a row
// of tiles plus the encoder's buffers. Only pages whose output this reproduces byte for byte take
// this road: plain conversions whose settings ask for no stage that needs the whole picture,
// of page layouts whose decoding, depth rule, resolution and ICC profile are carried over exactly
// as the whole-picture path has them. Every other page is converted as before.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_state.h"
#include "engine/tiff_page_reader.h"
#include "settings/settings.h"

namespace pictorix {

// How the pixels of a page are stored, for the layouts that stream.
enum class StreamedLayout {
  Bilevel,  // 1 bit, min-is-black or min-is-white
  Grey8,    // 8 bits, min-is-black or min-is-white
  Grey16,   // 16 bits, min-is-black; stretched to 8 bits over the page's own value range
  Rgb8,
  Rgba8,  // the extra sample is dropped
  Rgb16,  // 16 bits per sample: the high byte of each is kept
  Rgba16,
};

struct StreamingPlan {
  StreamedLayout layout = StreamedLayout::Rgb8;
  bool minIsWhite = false;
  uint32_t width = 0;
  uint32_t height = 0;
  int sourceDepth = 0;      // bits per pixel the whole-picture path loads the page at
  bool greyOutput = false;  // one component, else RGB
  // The JPEG encoder's settings, as the output format's save flags ask for them.
  int quality = 95;
  int lumaH = 1;  // sampling of the luma component against the chroma ones (RGB only)
  int lumaV = 1;
  bool baseline = false;  // without the JFIF marker and the page's own markers
  uint16_t densityX = 0;  // dots per inch
  uint16_t densityY = 0;
  std::vector<uint8_t> iccProfile;  // carried only where the depth rule keeps the page as loaded
};

// The plan for streaming the page `tiff` holds now (its tags in `tags`, its compression in
// effect `compression`), or nothing when the page is below the run's streaming size or takes the
// whole-picture path for any other reason.
std::optional<StreamingPlan> PlanStreaming(TIFF* tiff, const TiffPageTags& tags,
                                           uint16_t compression, const Settings& settings,
                                           const RunState& state);

// How streaming a page ended. A page left to the whole-picture path (strips libtiff declines
// without reporting bad data, strips too large to stream) is converted by that path instead.
enum class StreamOutcome { Written, UnreadableData, WriteFailed, LeftToWholePicture };

// Reads the page `tiff` holds now and writes it as JPEG to `fd`. On failure `error` says why
// ("cannot write: ..." when the output could not be written).
StreamOutcome StreamPageAsJpeg(TIFF* tiff, const StreamingPlan& plan, int fd, std::string& error);

// StreamPageAsJpeg into a new temporary file in `folder` (with trailing "/"): its path in
// `temporaryPath` when written, else nothing is left behind.
StreamOutcome StreamToTemporary(TIFF* tiff, const StreamingPlan& plan, const std::string& folder,
                                std::string& temporaryPath, std::string& error);

}  // namespace pictorix
