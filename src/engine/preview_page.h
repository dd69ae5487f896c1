// One page as it is and as the settings make it, small enough to show: what the preview window
// asks a helper for. The page goes through the same stages and the same encoder as in a run, so
// what the preview shows is what the run will write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/conversion_context.h"
#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// A picture to show: 3 bytes a pixel, red first, rows top down without padding.
struct PreviewPicture {
  int width = 0;
  int height = 0;
  std::string rgb;
};

struct PagePreview {
  int pageCount = 0;      // of the file
  int page = 0;           // the page shown, counted from 0
  int32_t pageWidth = 0;  // of the page as shown, in pixels
  int32_t pageHeight = 0;
  PreviewPicture original;   // the page as decoded, through none of the chosen stages
  PreviewPicture converted;  // the output file, decoded again as a viewer shows it
  int32_t outputWidth = 0;   // of the output file, in pixels
  int32_t outputHeight = 0;
  int32_t outputDepth = 0;
  int64_t outputBytes = 0;  // the output file's size
  std::string outputPath;   // where the file-name mask puts it
  std::string failure;      // why there is no preview; empty when there is one
};

// Converts page `page` (counted from 0; past the end, the last) of state.inputPath as a run with
// `settings` and `state` would, into a file in `workFolder` (with trailing "/") that is removed
// again, and makes both pictures no larger than `pictureLimit` pixels on their longer side. A
// page larger than that is shrunk while it is read for the original, and the output is decoded
// at a reduced scale, so a huge page costs little memory beyond what its run would take.
// `afterConverted`, when given, is called once the output file has been written.
PagePreview PreviewPage(const Settings& settings, const RunState& state,
                        const ConversionContext& context, int page, int pictureLimit,
                        const std::string& workFolder,
                        const std::function<void()>& afterConverted = {});

}  // namespace pictorix
