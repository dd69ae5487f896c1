// The drawing facility the frame and watermark stages paint with: RGBA canvases, filled shapes,
// text in the run's watermark font and decoded pictures, handed to FreeImage as 32-bit bitmaps.
// The engine sees only these interfaces; the platform layer implements them with a toolkit, so
// the engine itself never includes one and its stages can be tested with any implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/bitmap.h"

namespace pictorix {

// A colour with straight (not premultiplied) alpha.
struct DrawColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  bool operator==(const DrawColor&) const = default;
};

// A six-digit RRGGBB setting with the given alpha (clamped to 0..255).
DrawColor DrawColorFromHex(std::string_view hex, int alpha);

struct DrawPoint {
  int x = 0;
  int y = 0;
};

// How a drawing operation meets what is already on the canvas.
enum class Blend {
  Over,     // source-over alpha blending
  Replace,  // colour and alpha are written as given, whatever was there
};

// Antialiased vector text, or plain raster text with only fully set or unset pixels.
enum class TextRendering { Vector, Raster };

// The run's watermark font: a family, a pixel size and style flags, fixed when it is created.
class DrawFont {
 public:
  virtual ~DrawFont() = default;

  struct Extent {
    int width = 0;
    int height = 0;
  };
  // One line as raster text: its advance width and the font's line height, in whole pixels.
  virtual Extent MeasureRaster(std::string_view line) const = 0;
  // The advance width of one line as vector text, in fractional pixels.
  virtual double MeasureVector(std::string_view line) const = 0;
  // The family the text is drawn in, which may stand in for the one asked for.
  virtual std::string Family() const = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Whether the pixels carry their own alpha (a decoded picture with transparency).
  virtual bool HasAlpha() const = 0;

  // Rectangles with a width or height below 1 draw nothing.
  virtual void FillRect(int x, int y, int width, int height, DrawColor color,
                        Blend blend = Blend::Over) = 0;
  // Fills the polygon through `corners`, without antialiasing.
  virtual void FillPolygon(std::span<const DrawPoint> corners, DrawColor color) = 0;
  // Draws `source` with its top-left corner at (0, 0), source-over, its alpha multiplied by
  // `opacity` / 255 (clamped to 0..255).
  virtual void DrawCanvas(const Canvas& source, int opacity) = 0;
  // Draws one line with the top of its line box at `y` and its advance starting at `x`.
  virtual void DrawText(const DrawFont& font, std::string_view line, int x, int y, DrawColor color,
                        TextRendering rendering, Blend blend) = 0;
  // Replaces each pixel's colour by its grey value (77 R + 150 G + 29 B) >> 8, keeping alpha.
  virtual void ToGrey() = 0;

  // A 32-bit FreeImage copy of the pixels (straight alpha); null when it cannot be allocated.
  virtual Bitmap ToBitmap() const = 0;
};

class DrawingFacility {
 public:
  virtual ~DrawingFacility() = default;

  // A fully transparent canvas; null when a side is below 1 or the memory is not there.
  virtual std::unique_ptr<Canvas> CreateCanvas(int width, int height) const = 0;
  // The picture in the file (PNG, BMP, JPEG at least) as a canvas of its own size; null when
  // it cannot be decoded.
  virtual std::unique_ptr<Canvas> LoadPicture(const std::string& path) const = 0;
};

}  // namespace pictorix
