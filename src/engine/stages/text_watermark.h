// The text watermark: the expanded "Text" broken into lines at "%eol%", laid out in a padded box
// and rendered with the run's watermark font into a 32-bit bitmap for the watermark stage.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/bitmap.h"
#include "engine/conversion_context.h"
#include "engine/drawing.h"
#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// The lines of `text`, split at every "%eol%" written in any letter case.
std::vector<std::string> SplitWatermarkLines(std::string_view text);

// Where each line goes in the box, all in pixels from the box's top-left corner.
struct TextWatermarkLayout {
  struct Line {
    std::string text;
    int x = 0;
    int y = 0;
    int width = 0;   // the width the alignment used, in the chosen rendering
    int height = 0;  // the line's raster height (its text cell)
  };
  int width = 0;  // the box, padding included
  int height = 0;
  std::vector<Line> lines;
};

// Measures the lines of `text` (already expanded) with `font` and places them by "Font Leading",
// "Text Padding", "Text Alignment" and "Text Antialiasing" of `settings`.
TextWatermarkLayout LayoutTextWatermark(std::string_view text, const Settings& settings,
                                        const DrawFont& font);

// The text box as a 32-bit bitmap; null without a drawing facility or watermark font in
// `context`, or when the box is empty or cannot be drawn.
Bitmap RenderTextWatermark(const Settings& settings, const RunState& state,
                           const ConversionContext& context);

}  // namespace pictorix
