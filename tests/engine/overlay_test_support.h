// Helpers for the frame and watermark tests: a context that draws with the real facility, and
// readers for where an overlay landed.
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "engine/conversion_context.h"
#include "engine_test_support.h"
#include "platform/draw_qt.h"

namespace pictorix::testing {

inline void PrintTo(const Rgb& color, std::ostream* out) {
  *out << "(" << color.red << ", " << color.green << ", " << color.blue << ")";
}

// Each channel within `tolerance` of the expected one.
inline ::testing::AssertionResult Near(const Rgb& actual, const Rgb& expected, int tolerance) {
  if (std::abs(actual.red - expected.red) <= tolerance &&
      std::abs(actual.green - expected.green) <= tolerance &&
      std::abs(actual.blue - expected.blue) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not within "
                                       << tolerance << " of " << ::testing::PrintToString(expected);
}

inline ConversionContext DrawingContext(const DrawFont* font = nullptr) {
  return ConversionContext{&QtDrawingFacility(), font};
}

// The smallest rectangle holding every pixel `inside` accepts; width 0 when there is none.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};
inline void PrintTo(const Box& box, std::ostream* out) {
  *out << "(" << box.x << ", " << box.y << ") " << box.width << " x " << box.height;
}

template <typename Predicate>
Box BoundingBox(const Bitmap& image, Predicate inside) {
  int left = WidthOf(image), top = HeightOf(image), right = -1, bottom = -1;
  for (int y = 0; y < HeightOf(image); ++y) {
    for (int x = 0; x < WidthOf(image); ++x) {
      if (!inside(PixelAt(image, x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Saves `image` in `format` (FIF_PNG, FIF_BMP, FIF_JPEG) for the picture decoder.
inline void SavePicture(const Bitmap& image, FREE_IMAGE_FORMAT format, const std::string& path) {
  ASSERT_TRUE(FreeImage_Save(format, image.get(), path.c_str(), 0)) << path;
}

}  // namespace pictorix::testing
