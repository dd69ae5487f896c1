#include "engine/stages/text_watermark.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/output_naming.h"
#include "settings/text_case.h"

namespace pictorix {
namespace {

constexpr std::string_view kLineBreak = "%eol%";
// Lines of a multi-line text are never measured narrower or lower than this.
constexpr int64_t kSmallestLineExtent = 10;

// Absurd paddings or leadings must not overflow; a box that large fails at the canvas instead.
int Saturate(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Half of `gap`, halves rounded away from zero: a 31-pixel line in a 100-pixel box starts at 35.
int64_t HalfAwayFromZero(int64_t gap) { return gap >= 0 ? (gap + 1) / 2 : -((1 - gap) / 2); }

}  // namespace

std::vector<std::string> SplitWatermarkLines(std::string_view text) {
  // Lower-casing ASCII keeps every byte where it was, so positions found in the copy hold.
  const std::string lower = ToLowerAscii(text);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = lower.find(kLineBreak); at != std::string::npos;
       at = lower.find(kLineBreak, start)) {
    lines.emplace_back(text.substr(start, at - start));
    start = at + kLineBreak.size();
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

TextWatermarkLayout LayoutTextWatermark(std::string_view text, const Settings& settings,
                                        const DrawFont& font) {
  const bool vector = settings.textAntialiasing != 0;
  const int64_t padding = settings.textPadding;
  const std::vector<std::string> lines = SplitWatermarkLines(text);

  // The box is always measured as raster text; vector text only aligns by its own width.
  std::vector<DrawFont::Extent> extents;
  extents.reserve(lines.size());
  for (const std::string& line : lines) extents.push_back(font.MeasureRaster(line));
  const auto alignedWidth = [&](size_t i) {
    return vector ? static_cast<int>(std::lround(font.MeasureVector(lines[i]))) : extents[i].width;
  };

  TextWatermarkLayout layout;
  if (lines.size() == 1) {
    layout.width = Saturate(extents[0].width + 2 * padding);
    layout.height = Saturate(extents[0].height + 2 * padding);
    layout.lines.push_back(
        {lines[0], Saturate(padding), Saturate(padding), alignedWidth(0), extents[0].height});
    return layout;
  }

  int64_t widest = kSmallestLineExtent;
  int64_t tallest = kSmallestLineExtent;
  for (const DrawFont::Extent& extent : extents) {
    widest = std::max<int64_t>(widest, extent.width);
    tallest = std::max<int64_t>(tallest, extent.height);
  }
  const int64_t step = tallest + settings.fontLeading;
  const int64_t breaks = static_cast<int64_t>(lines.size()) - 1;
  const int64_t boxWidth = widest + 2 * padding;
  layout.width = Saturate(boxWidth);
  layout.height = Saturate(tallest + step * breaks + 2 * padding);

  for (size_t i = 0; i < lines.size(); ++i) {
    const int width = alignedWidth(i);
    int64_t x = 0;
    switch (settings.textAlignment) {
      case 0:
        x = padding;
        break;
      case 1:
        x = HalfAwayFromZero(boxWidth - width);
        break;
      case 2:
        x = boxWidth - width - padding;
        break;
      default:
        x = 0;
        break;
    }
    const int64_t y = padding + static_cast<int64_t>(i) * step;
    layout.lines.push_back({lines[i], Saturate(x), Saturate(y), width, extents[i].height});
  }
  return layout;
}

Bitmap RenderTextWatermark(const Settings& settings, const RunState& state,
                           const ConversionContext& context) {
  if (context.drawing == nullptr || context.watermarkFont == nullptr) return nullptr;
  const DrawingFacility& drawing = *context.drawing;
  const DrawFont& font = *context.watermarkFont;

  const TextWatermarkLayout layout =
      LayoutTextWatermark(ExpandWatermarkText(settings, state), settings, font);
  std::unique_ptr<Canvas> result = drawing.CreateCanvas(layout.width, layout.height);
  if (!result) return nullptr;

  if (settings.textAntialiasing != 0) {
    // Background and text are drawn opaque on layers of their own and only then faded, so a
    // glyph's antialiased edge blends with its own layer and not with a translucent background.
    std::unique_ptr<Canvas> background = drawing.CreateCanvas(layout.width, layout.height);
    std::unique_ptr<Canvas> text = drawing.CreateCanvas(layout.width, layout.height);
    if (!background || !text) return nullptr;
    background->FillRect(0, 0, layout.width, layout.height,
                         DrawColorFromHex(settings.backColor, 255));
    const DrawColor ink = DrawColorFromHex(settings.fontColor, 255);
    for (const TextWatermarkLayout::Line& line : layout.lines) {
      text->DrawText(font, line.text, line.x, line.y, ink, TextRendering::Vector, Blend::Over);
    }
    result->DrawCanvas(*background, settings.backOpacity);
    result->DrawCanvas(*text, settings.textOpacity);
  } else {
    // Raster text writes its colour and alpha straight into the box, glyphs over an opaque text
    // cell of the background colour, as a plain text output with a background does; with a
    // negative leading a later line's cell therefore covers the bottom of the line above.
    const DrawColor back = DrawColorFromHex(settings.backColor, settings.backOpacity);
    const DrawColor ink = DrawColorFromHex(settings.fontColor, settings.textOpacity);
    result->FillRect(0, 0, layout.width, layout.height, back, Blend::Replace);
    for (const TextWatermarkLayout::Line& line : layout.lines) {
      result->FillRect(line.x, line.y, line.width, line.height, back, Blend::Replace);
      result->DrawText(font, line.text, line.x, line.y, ink, TextRendering::Raster, Blend::Replace);
    }
  }
  return result->ToBitmap();
}

}  // namespace pictorix
