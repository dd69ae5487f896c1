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

// The installed family that text asked for in `family` is drawn in: the family itself when it is
// installed, else the one fontconfig substitutes: a metric-compatible stand-in first (Liberation
// Sans for "Arial", Carlito for "Calibri"), otherwise the default face for that kind of family
// ("Verdana" is drawn in DejaVu Sans). A watermark is better in a similar face than refused for
// a family this machine lacks. Empty only when fontconfig knows no font at all.
std::string ResolveFontFamily(const std::string& family);

// The size of a font asked for with less than one pixel (size 0): the watermark's default size,
// as a font mapper reads a height of 0.
int DefaultFontPoints();

// A font of `family` (as ResolveFontFamily resolves it) at `points` (DefaultFontPoints when that
// gives less than one pixel) with the flags above; null only when no font at all can be made.
// Fonts need a GUI application: when the process has none, one is started on Qt's "offscreen"
// platform (unless another platform is chosen) and kept until the last font is released. Call
// it from the main thread; the font may then be used from one worker thread at a time.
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
