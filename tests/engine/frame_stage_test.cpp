/*
 * Tests for FrameStage, which paints four solid sides inside the image's own edges without
 * changing its size. Each side has its own colour, so the colour of a pixel shows which side
 * painted it. The corners are split along their diagonals, and opacity is applied once to the
 * finished frame. Frame passes the image's own size as the last argument. When the frame is
 * switched on but there is nothing to draw, the stage still converts the image to 24 bits.
 */
#include <gtest/gtest.h>

#include "engine/stages/overlay_stages.h"
#include "overlay_test_support.h"

namespace pictorix {
namespace {

using testing::DefaultSettings;
using testing::DrawingContext;
using testing::MakeGrey;
using testing::MakeRgb;
using testing::Near;
using testing::PixelAt;
using testing::Rgb;

// Every test image is a flat grey of 100, so an unpainted pixel reads as kPhoto.
constexpr Rgb kPhoto{100, 100, 100};
constexpr Rgb kLeft{255, 0, 0};
constexpr Rgb kRight{0, 255, 0};
constexpr Rgb kTop{0, 0, 255};
constexpr Rgb kBottom{255, 255, 0};

// Sets all four sides to one width; the colour strings are RRGGBB, so "FF0000" yields kLeft.
Settings FourColourFrame(int width, int opacity = 255) {
  Settings settings = DefaultSettings();
  settings.doFrame = 1;
  settings.solidLeft = settings.solidRight = settings.solidTop = settings.solidBottom = width;
  settings.solidLeftColor = "FF0000";
  settings.solidRightColor = "00FF00";
  settings.solidTopColor = "0000FF";
  settings.solidBottomColor = "FFFF00";
  settings.solidOpacity = opacity;
  return settings;
}

// The size is read before the call, because the image is moved into FrameStage's parameter and
// must not be read in the same argument list.
Bitmap Frame(Bitmap image, const Settings& settings) {
  const int width = WidthOf(image);
  const int height = HeightOf(image);
  return FrameStage(std::move(image), settings, DrawingContext(), {width, height});
}

// With a 100 by 80 image and sides 10 wide, the top covers rows 0 to 9, the bottom rows 70 to 79,
// the left columns 0 to 9 and the right columns 90 to 99. For a corner pixel such as (7, 2), which
// is 2 from the top and 7 from the left, the nearer edge wins, so it takes the top's colour.
TEST(FrameStage, PaintsTheRingWithMitredCorners) {
  const Bitmap framed = Frame(MakeRgb(100, 80, 100, 100, 100), FourColourFrame(10));
  ASSERT_TRUE(framed);
  EXPECT_EQ(WidthOf(framed), 100);
  EXPECT_EQ(HeightOf(framed), 80);
  EXPECT_EQ(BppOf(framed), 24);
  const struct {
    int x, y;
    Rgb expected;
  } points[] = {
      // The sides, up to their inner edge, and the photograph just inside.
      {50, 0, kTop},
      {50, 9, kTop},
      {50, 10, kPhoto},
      {50, 79, kBottom},
      {50, 70, kBottom},
      {50, 69, kPhoto},
      {0, 40, kLeft},
      {9, 40, kLeft},
      {10, 40, kPhoto},
      {99, 40, kRight},
      {90, 40, kRight},
      {89, 40, kPhoto},
      // Each corner is split along its diagonal between the two sides that meet there.
      {7, 2, kTop},
      {2, 7, kLeft},
      {92, 2, kTop},
      {97, 7, kRight},
      {97, 72, kRight},
      {92, 77, kBottom},
      {2, 72, kLeft},
      {7, 77, kBottom},
  };
  for (const auto& point : points) {
    EXPECT_EQ(PixelAt(framed, point.x, point.y), point.expected)
        << "at (" << point.x << ", " << point.y << ")";
  }
}

TEST(FrameStage, UnequalWidthsKeepEachSideItsOwn) {
  // FourColourFrame(0) leaves the right and bottom sides at width 0, so only the left (3) and top
  // (12) sides are painted.
  Settings settings = FourColourFrame(0);
  settings.solidLeft = 3;
  settings.solidTop = 12;
  const Bitmap framed = Frame(MakeRgb(60, 40, 100, 100, 100), settings);
  ASSERT_TRUE(framed);
  EXPECT_EQ(PixelAt(framed, 30, 11), kTop);
  EXPECT_EQ(PixelAt(framed, 30, 12), kPhoto);
  EXPECT_EQ(PixelAt(framed, 2, 30), kLeft);
  EXPECT_EQ(PixelAt(framed, 3, 30), kPhoto);
  EXPECT_EQ(PixelAt(framed, 59, 39), kPhoto);  // no right or bottom side
}

// At opacity 128, about half the side's colour is mixed with half of the grey 100. For the top
// side that gives blue 255 × 0.5 + 100 × 0.5 ≈ 178 and 50 for red and green, within a tolerance of
// 2.
TEST(FrameStage, OpacityBlendsTheFinishedFrame) {
  const Bitmap framed = Frame(MakeRgb(100, 80, 100, 100, 100), FourColourFrame(10, 128));
  ASSERT_TRUE(framed);
  // Half of the side's colour over half of the photograph, also where corner pieces overlap.
  EXPECT_TRUE(Near(PixelAt(framed, 50, 5), Rgb{50, 50, 178}, 2));
  EXPECT_TRUE(Near(PixelAt(framed, 2, 7), Rgb{178, 50, 50}, 2));
  EXPECT_TRUE(Near(PixelAt(framed, 7, 2), Rgb{50, 50, 178}, 2));
  EXPECT_EQ(PixelAt(framed, 50, 40), kPhoto);
}

// Switched on but with nothing to draw, the frame only brings the image to 24 bits.
TEST(FrameStage, WithoutAFrameToDrawOnlyConvertsTo24Bits) {
  // Only "off" keeps the 8-bit grey; zero widths, an unknown doFrame value and an empty
  // ConversionContext all still give 24 bits.
  const struct {
    const char* name;
    int doFrame;
    int width;
    bool drawing;
    int expectedBpp;
  } cases[] = {
      {"off", 0, 10, true, 8},
      {"zero widths", 1, 0, true, 24},
      {"unknown frame kind", 2, 10, true, 24},
      {"no drawing facility", 1, 10, false, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = FourColourFrame(c.width);
    settings.doFrame = static_cast<int8_t>(c.doFrame);
    const ConversionContext context = c.drawing ? DrawingContext() : ConversionContext{};
    const Bitmap framed = FrameStage(MakeGrey(30, 20, 77), settings, context, {30, 20});
    ASSERT_TRUE(framed);
    EXPECT_EQ(BppOf(framed), c.expectedBpp);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{15, 10}, std::pair{29, 19}}) {
      // The grey value 77 must come through unchanged as 77, 77, 77 at the corners and the centre
      // in every case.
      EXPECT_EQ(PixelAt(framed, x, y), (Rgb{77, 77, 77}));
    }
  }
}

}  // namespace
}  // namespace pictorix
