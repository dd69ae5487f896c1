// Fonts for the text watermark: created once per run from the watermark settings and released
// after it, by whichever process converts.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/conversion_context.h"
#include "engine/drawing.h"
#include "settings/settings.h"

namespace pictorix {

// Font flags, as the font chooser and the watermark settings combine them.
inline constexpr int kFontUnderline = 4;
inline constexpr int kFontStrikeOut = 8;
inline constexpr int kFontBold = 256;
inline constexpr int kFontItalic = 512;

// "Font Style": 1 bold, 2 italic, 3 both, anything else none.
int FontStyleFlags(int fontStyle);
// "Font Effect": 1 underline, 2 strikeout, anything else none.
int FontEffectFlags(int fontEffect);

// Points are turned into pixels at a fixed 96 dots per inch, for measuring and drawing alike,
// so a watermark has the same size on a 72 dpi screenshot and on a 600 dpi scan. Sizes below
// one pixel give 0; absurd sizes stop at kLargestPixelSize.
inline constexpr int kLargestPixelSize = 1 << 16;
int FontPixelSize(int points);

// True when `family` is installed, or when fontconfig stands a metric-compatible font in for it
// (as Liberation Sans for "Arial"). A family that would only fall back to some default face is
// not available: text measured and drawn in another face would not be what was asked for.
bool IsFontFamilyAvailable(const std::string& family);

// A font of `family` at `points` with the flags above; null when the family is not available or
// the size gives less than one pixel. Fonts need a GUI application: when the process has none,
// one is started on Qt's "offscreen" platform (unless another platform is chosen) and kept until
// the last font is released. Call it from the main thread; the font may then be used from one
// worker thread at a time.
std::unique_ptr<DrawFont> CreateDrawFont(const std::string& family, int points, int flags);

// The watermark font of a run: "Font", "Font Size", "Font Style" and "Font Effect".
std::unique_ptr<DrawFont> CreateWatermarkFont(const Settings& settings);

// What the frame and watermark stages of one process draw with: the Qt drawing facility and,
// for a text watermark only, the run's watermark font. Every process that converts builds it
// here, so files converted in helpers and in place see the same resources.
struct DrawingResources {
  std::shared_ptr<const DrawFont> watermarkFont;  // null without a text watermark
  ConversionContext Context() const;
};
// Nothing when a text watermark's font cannot be made.
std::optional<DrawingResources> MakeDrawingResources(const Settings& settings);

}  // namespace pictorix
