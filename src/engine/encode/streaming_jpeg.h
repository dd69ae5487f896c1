// Converting a huge page without ever holding it whole: read strip by strip (or a row of tiles at
// a time) with libtiff and encoded row by row with libjpeg, in memory bounded by a strip or a row
// of tiles plus the encoder's buffers. Only pages whose output this reproduces byte for byte take
// this road: plain conversions whose settings ask for no stage that needs the whole picture,
// of page layouts whose decoding, depth rule, resolution and ICC profile are carried over exactly
// as the whole-picture path has them. Every other page is converted as before.
#pragma once

#include <tiffio.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/conversion_context.h"
#include "engine/decode/strip_bands.h"
#include "engine/decode/tiff_page_reader.h"
#include "engine/run_state.h"
#include "engine/stages/geometry_stages.h"
#include "settings/settings.h"

namespace pictorix {

struct StreamingPlan {
  StreamedLayout layout = StreamedLayout::Rgb8;
  bool minIsWhite = false;
  uint32_t width = 0;
  uint32_t height = 0;
  int sourceDepth = 0;  // bits per pixel the whole-picture path loads the page at
  // The stages that work row by row run on bands of the page (resizing first when asked);
  // without them the decoded rows go straight to the encoder, as the depth rule converts them.
  bool bands = false;
  std::optional<PageSize> resized;  // the size the resize stage brings the page to
  int resizeFilter = 0;             // FREE_IMAGE_FILTER
  std::array<unsigned, 2> dotsPerMetre{};
  std::vector<uint8_t> pageProfile;  // the ICC profile the loader attaches to the page
  // Set from the finished bands when `bands`, else from the depth rule.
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
// whole-picture path for any other reason: a stage that needs the page whole (rotation, a
// vertical flip, an orientation other than top-left, error-diffusion dithering, resizing 16-bit
// grey, which is stretched over the resized page's values), a progressive or optimised JPEG, or
// a page layout or metadata the streaming encoder does not carry over exactly.
std::optional<StreamingPlan> PlanStreaming(TIFF* tiff, const TiffPageTags& tags,
                                           uint16_t compression, const Settings& settings,
                                           const RunState& state);

// How streaming a page ended. A page left to the whole-picture path (strips libtiff declines
// without reporting bad data, strips too large to stream) is converted by that path instead.
// A page that failed (unreadable data, or a stage that failed it) fails with `error` as the
// whole-picture path fails it.
enum class StreamOutcome { Written, PageFailed, WriteFailed, LeftToWholePicture };

// What the stages of a streamed page read and write.
struct StreamedRun {
  const Settings& settings;
  RunState& state;
  const ConversionContext& context;
};

// Reads the page `tiff` holds now, through the stages the plan runs on bands, and writes it as
// JPEG to `fd`. On failure `error` says why ("cannot write: ..." when the output could not be
// written).
StreamOutcome StreamPageAsJpeg(TIFF* tiff, StreamingPlan plan, const StreamedRun& run, int fd,
                               std::string& error);

// StreamPageAsJpeg into a new temporary file in `folder` (with trailing "/"): its path in
// `temporaryPath` when written, else nothing is left behind.
StreamOutcome StreamToTemporary(TIFF* tiff, const StreamingPlan& plan, const StreamedRun& run,
                                const std::string& folder, std::string& temporaryPath,
                                std::string& error);

}  // namespace pictorix
