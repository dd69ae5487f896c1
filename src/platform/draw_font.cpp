#include "platform/draw_font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/draw_qt.h"

namespace pictorix {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

bool SameFamily(const FcChar8* a, const FcChar8* b) { return FcStrCmpIgnoreCase(a, b) == 0; }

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

int FontPixelSize(int points) {
  const double pixels = std::round(static_cast<double>(points) * 96.0 / 72.0);
  return static_cast<int>(std::clamp(pixels, 0.0, static_cast<double>(kLargestPixelSize)));
}

bool IsFontFamilyAvailable(const std::string& family) {
  if (family.empty()) return false;
  const auto* requested = reinterpret_cast<const FcChar8*>(family.c_str());
  Pattern pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, requested)) return false;
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return false;
  FcDefaultSubstitute(pattern.get());

  // fontconfig's configuration binds metric-compatible stand-ins as firmly as the family asked
  // for; the generic fallbacks it appends to every family are bound weakly and do not count.
  std::vector<const FcChar8*> accepted = {requested};
  FcValue value;
  FcValueBinding binding;
  for (int i = 0;
       FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch;
       ++i) {
    if (value.type == FcTypeString && binding != FcValueBindingWeak) {
      accepted.push_back(value.u.s);
    }
  }

  FcResult result = FcResultNoMatch;
  const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match || result != FcResultMatch) return false;
  FcChar8* found = nullptr;
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &found) == FcResultMatch; ++i) {
    for (const FcChar8* family : accepted) {
      if (SameFamily(found, family)) return true;
    }
  }
  return false;
}

std::unique_ptr<DrawFont> CreateWatermarkFont(const Settings& settings) {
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
