/*
 * Turns the watermark settings into a drawing font and the drawing resources for one process.
 * Style and effect numbers map to flag bits, and point sizes become pixels at 96 dpi. fontconfig
 * picks the installed family that stands in for the one asked for. CreateWatermarkFont hands the
 * combined flags to CreateDrawFont, and MakeDrawingResources makes that font only when the text
 * watermark is on.
 */
#include "platform/draw_font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/draw_qt.h"
#include "settings/ini_file.h"
#include "settings/settings_table.h"

namespace pictorix {
namespace {

// Lets a unique_ptr free fontconfig patterns on every return path of ResolveFontFamily.
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

}  // namespace

int FontStyleFlags(int fontStyle) {
  switch (fontStyle) {
    case 1:
      return kFontBold;
    case 2:
      return kFontItalic;
    case 3:
      return kFontBold | kFontItalic;
    default:
      return 0;
  }
}

int FontEffectFlags(int fontEffect) {
  switch (fontEffect) {
    case 1:
      return kFontUnderline;
    case 2:
      return kFontStrikeOut;
    default:
      return 0;
  }
}

// Example: 12 points gives round(16.0) = 16 pixels, 10 points gives round(13.33) = 13, and
// negative points clamp to 0.
int FontPixelSize(int points) {
  const double pixels = std::round(static_cast<double>(points) * 96.0 / 72.0);
  return static_cast<int>(std::clamp(pixels, 0.0, static_cast<double>(kLargestPixelSize)));
}

std::string ResolveFontFamily(const std::string& family) {
  Pattern pattern(FcPatternCreate());
  if (!pattern) return {};
  // No family at all asks for the default face.
  if (!family.empty() && !FcPatternAddString(pattern.get(), FC_FAMILY,
                                             reinterpret_cast<const FcChar8*>(family.c_str()))) {
    return {};
  }
  // The configuration puts metric-compatible stand-ins right after the family asked for and
  // the generic fallbacks after those, so the best match is the substitution wanted.
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return {};
  // Fills in the defaults, such as size and weight, that FcFontMatch compares on.
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* found = nullptr;
  if (!match || result != FcResultMatch ||
      FcPatternGetString(match.get(), FC_FAMILY, 0, &found) != FcResultMatch) {
    return {};
  }
  // The string belongs to match, so it is copied into the returned std::string before match is
  // destroyed.
  return reinterpret_cast<const char*>(found);
}

int DefaultFontPoints() {
  return ParseLeadingInt(FindSetting("Watermark", "Font Size")->defaultValue);
}

std::unique_ptr<DrawFont> CreateWatermarkFont(const Settings& settings) {
  // Style flags use bits 256 and 512 and effect flags use bits 4 and 8, so adding them gives the
  // same result as OR-ing them.
  return CreateDrawFont(settings.font, settings.fontSize,
                        FontStyleFlags(settings.fontStyle) + FontEffectFlags(settings.fontEffect));
}

ConversionContext DrawingResources::Context() const {
  return {&QtDrawingFacility(), watermarkFont.get()};
}

std::optional<DrawingResources> MakeDrawingResources(const Settings& settings) {
  DrawingResources resources;
  if (settings.doWatermark == 1) {
    resources.watermarkFont = CreateWatermarkFont(settings);
    if (!resources.watermarkFont) return std::nullopt;
  }
  return resources;
}

}  // namespace pictorix
