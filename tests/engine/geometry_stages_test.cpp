/*
 * Tests for the geometry stages. RotateStage, ResizeStage and FlipStage each take a Bitmap by
 * value and return the result. A stage that is switched off returns the very bitmap it was given,
 * and a null input gives a null output. Table-driven cases check output size and depth for each
 * rotation type and resize rule. Direct tests cover background fill, rotation about the centre,
 * flipping in place, the mapping from setting values to filters, and ParseHexColor.
 */
#include "engine/stages/geometry_stages.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine_test_support.h"

namespace pictorix {
namespace {

using testing::DefaultSettings;
using testing::MakeGrey;
using testing::MakeRgb;
using testing::PixelAt;
using testing::Rgb;

// `type` is imageRotationType: 0 turns the whole image, so 90 degrees swaps the sides; 1 keeps the
// canvas size; any other value only converts to 24 bits.
struct RotateCase {
  const char* name;
  int angle;
  int type;
  int bpp;  // of the input; 8 is greyscale
  int width, height;
  int expectedWidth, expectedHeight, expectedBpp;
};

class RotateStageTest : public ::testing::TestWithParam<RotateCase> {};

TEST_P(RotateStageTest, SizeAndDepth) {
  const RotateCase& c = GetParam();
  Settings settings = DefaultSettings();
  settings.doImageRotation = 1;
  settings.imageRotation = c.angle;
  settings.imageRotationType = static_cast<int8_t>(c.type);
  // Chooses a test image by depth; any depth other than 8, 1 or 32 gives a 24-bit RGB image.
  Bitmap input = c.bpp == 8    ? MakeGrey(c.width, c.height, 90)
                 : c.bpp == 1  ? testing::MakeBilevel(c.width, c.height)
                 : c.bpp == 32 ? testing::MakeRgba(c.width, c.height, 1, 2, 3, 128)
                               : MakeRgb(c.width, c.height, 1, 2, 3);
  Bitmap output = RotateStage(std::move(input), settings);
  ASSERT_TRUE(output);
  EXPECT_EQ(WidthOf(output), c.expectedWidth);
  EXPECT_EQ(HeightOf(output), c.expectedHeight);
  EXPECT_EQ(BppOf(output), c.expectedBpp);
}

// Angles 0, 360 and -90 all leave 640 by 480 as it was, while 90 swaps the sides. Grey and bilevel
// inputs come out at 24 bits, and a 32-bit input keeps its alpha at 32.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotateStageTest,
    ::testing::Values(RotateCase{"Zero", 0, 0, 24, 640, 480, 640, 480, 24},
                      RotateCase{"FullTurn", 360, 0, 24, 640, 480, 640, 480, 24},
                      RotateCase{"Negative", -90, 0, 24, 640, 480, 640, 480, 24},
                      RotateCase{"Quarter", 90, 0, 24, 640, 480, 480, 640, 24},
                      RotateCase{"GreyGoesThrough24", 90, 0, 8, 64, 32, 32, 64, 24},
                      RotateCase{"BilevelGoesThrough24", 30, 1, 1, 64, 32, 64, 32, 24},
                      RotateCase{"AlphaKept", 90, 0, 32, 64, 32, 32, 64, 32},
                      RotateCase{"AdvancedKeepsCanvas", 45, 1, 24, 100, 50, 100, 50, 24},
                      RotateCase{"UnknownTypeOnlyConverts", 90, 2, 8, 64, 32, 64, 32, 24}),
    [](const auto& info) { return std::string(info.param.name); });

// doImageRotation stays as DefaultSettings sets it, so even with an angle of 90 the unchanged
// pointer shows that nothing was rotated or copied.
TEST(RotateStage, SwitchedOffKeepsTheSameImage) {
  Settings settings = DefaultSettings();
  settings.imageRotation = 90;
  Bitmap input = MakeGrey(8, 4, 0);
  FIBITMAP* original = input.get();
  EXPECT_EQ(RotateStage(std::move(input), settings).get(), original);
}

// A simple 45-degree turn grows the canvas beyond 100, so the corner (0, 0) lies outside the
// turned square and takes "FF8000": red 255, green 128, blue 0.
TEST(RotateStage, SimpleRotationFillsCornersWithTheBackground) {
  Settings settings = DefaultSettings();
  settings.doImageRotation = 1;
  settings.imageRotation = 45;
  settings.imageRotationBackColor = "FF8000";
  Bitmap output = RotateStage(MakeRgb(100, 100, 0, 0, 255), settings);
  ASSERT_TRUE(output);
  EXPECT_GT(WidthOf(output), 100);
  EXPECT_EQ(PixelAt(output, 0, 0), (Rgb{255, 128, 0}));
  const int centre = WidthOf(output) / 2;
  EXPECT_EQ(PixelAt(output, centre, centre), (Rgb{0, 0, 255}));
}

TEST(RotateStage, AdvancedRotationTurnsAboutTheCentre) {
  // Four quadrants of a wide picture; half a turn about the centre swaps them crosswise.
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  Bitmap input = MakeRgb(100, 50, 0, 0, 0);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) {
      const Rgb c = y < 25 ? (x < 50 ? red : green) : (x < 50 ? blue : white);
      RGBQUAD q{static_cast<BYTE>(c.blue), static_cast<BYTE>(c.green), static_cast<BYTE>(c.red), 0};
      // FreeImage counts rows from the bottom, so 49 - y puts row y counted from the top, matching
      // PixelAt.
      FreeImage_SetPixelColor(input.get(), x, 49 - y, &q);
    }
  }
  Settings settings = DefaultSettings();
  settings.doImageRotation = 1;
  settings.imageRotation = 180;
  settings.imageRotationType = 1;
  Bitmap output = RotateStage(std::move(input), settings);
  ASSERT_TRUE(output);
  // The tolerance of 16 allows for interpolation at the quadrant edges in the advanced rotation.
  const auto near = [](const Rgb& a, const Rgb& b) {
    return std::abs(a.red - b.red) < 16 && std::abs(a.green - b.green) < 16 &&
           std::abs(a.blue - b.blue) < 16;
  };
  // After half a turn, the top-left quadrant holds what was the bottom-right one (white), and the
  // other quadrants are swapped crosswise the same way.
  EXPECT_TRUE(near(PixelAt(output, 25, 12), white));
  EXPECT_TRUE(near(PixelAt(output, 75, 12), blue));
  EXPECT_TRUE(near(PixelAt(output, 25, 37), green));
  EXPECT_TRUE(near(PixelAt(output, 75, 37), red));
}

// `unit` 0 is pixels, 1 is percent and any other value leaves the image alone. `resizeType` 1
// resizes only when the image is not smaller than asked on both sides.
struct ResizeCase {
  const char* name;
  int width, height;                // of the image
  int requestWidth, requestHeight;  // "Image Width", "Image Height"
  int unit;                         // both units
  bool keepAspect;
  int resizeType;
  int expectedWidth, expectedHeight;
};

class ResizeStageTest : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeStageTest, TargetSize) {
  const ResizeCase& c = GetParam();
  Settings settings = DefaultSettings();
  settings.doImageResize = 1;
  settings.imageWidth = c.requestWidth;
  settings.imageHeight = c.requestHeight;
  settings.imageWidthUnit = settings.imageHeightUnit = static_cast<int8_t>(c.unit);
  settings.keepAspectRatio = c.keepAspect ? 1 : 0;
  settings.imageResizeType = static_cast<int8_t>(c.resizeType);
  // The last two arguments are the image's own width and height.
  Bitmap output = ResizeStage(MakeGrey(c.width, c.height, 7), settings, c.width, c.height);
  ASSERT_TRUE(output);
  EXPECT_EQ(WidthOf(output), c.expectedWidth);
  EXPECT_EQ(HeightOf(output), c.expectedHeight);
}

// Percent results round half to even: 1001 × 50% = 500.5 gives 500, and 1003 × 50% = 501.5 gives
// 502. With keepAspect, the longer side picks its request: 1600 by 1200 at width 800 gives 800 by
// 600, 1200 by 1600 at height 100 gives 75 by 100, and a square follows the width.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeStageTest,
    ::testing::Values(
        ResizeCase{"PercentHalvesGoToEven", 1001, 600, 50, 50, 1, false, 0, 500, 300},
        ResizeCase{"PercentHalfUpToEven", 1003, 600, 50, 50, 1, false, 0, 502, 300},
        ResizeCase{"Pixels", 300, 200, 120, 90, 0, false, 0, 120, 90},
        ResizeCase{"LandscapeWidthGoverns", 1600, 1200, 800, 100, 0, true, 0, 800, 600},
        ResizeCase{"PortraitHeightGoverns", 1200, 1600, 800, 100, 0, true, 0, 75, 100},
        ResizeCase{"SquareWidthGoverns", 500, 500, 200, 50, 0, true, 0, 200, 200},
        ResizeCase{"LargeOnlySmallerOneWay", 300, 200, 400, 100, 0, false, 1, 400, 100},
        ResizeCase{"LargeOnlySmallerBothWays", 300, 200, 400, 300, 0, false, 1, 300, 200},
        // A side exactly as large as asked is not smaller: the image is resized.
        ResizeCase{"LargeOnlyWidthEqual", 300, 200, 300, 250, 0, false, 1, 300, 250},
        ResizeCase{"LargeOnlyHeightEqual", 300, 200, 400, 200, 0, false, 1, 400, 200},
        ResizeCase{"ZeroWidthLeavesAlone", 300, 200, 0, 100, 0, false, 0, 300, 200},
        ResizeCase{"UnknownUnitLeavesAlone", 300, 200, 100, 100, 2, false, 0, 300, 200}),
    [](const auto& info) { return std::string(info.param.name); });

// The first call has doImageResize off and returns the same pointer; the loop then covers
// algorithms 0 to 5 with aspect ratio off, so both sides go to 10.
TEST(ResizeStage, ResizesWithTheChosenFilterAndOffMeansUntouched) {
  Settings settings = DefaultSettings();
  settings.imageWidth = settings.imageHeight = 10;
  Bitmap input = MakeGrey(40, 20, 9);
  FIBITMAP* original = input.get();
  Bitmap same = ResizeStage(std::move(input), settings, 40, 20);
  EXPECT_EQ(same.get(), original);

  // A bilevel image comes back as 8-bit greyscale, whatever the filter.
  settings.doImageResize = 1;
  settings.keepAspectRatio = 0;
  for (int8_t algorithm = 0; algorithm <= 5; ++algorithm) {
    settings.imageResizeAlgorithm = algorithm;
    Bitmap output = ResizeStage(testing::MakeBilevel(40, 20), settings, 40, 20);
    ASSERT_TRUE(output) << int{algorithm};
    EXPECT_EQ(WidthOf(output), 10);
    EXPECT_EQ(BppOf(output), 8);
  }
}

// Settings 0 to 5 each pick their own filter; any other value, such as 6 or -1, falls back to
// bicubic.
TEST(ResizeFilterFor, MapsEverySettingValue) {
  const std::pair<int, FREE_IMAGE_FILTER> cases[] = {
      {0, FILTER_BOX},        {1, FILTER_BILINEAR}, {2, FILTER_BSPLINE}, {3, FILTER_BICUBIC},
      {4, FILTER_CATMULLROM}, {5, FILTER_LANCZOS3}, {6, FILTER_BICUBIC}, {-1, FILTER_BICUBIC},
  };
  for (const auto& [setting, filter] : cases)
    EXPECT_EQ(ResizeFilterFor(setting), filter) << setting;
}

TEST(FlipStage, MirrorsInPlace) {
  // Top-left red, the rest black.
  Bitmap image = MakeRgb(2, 2, 0, 0, 0);
  // FreeImage rows count from the bottom, so row 1 of this 2 by 2 image is its top row, and (0, 1)
  // is the top-left pixel.
  RGBQUAD red{0, 0, 255, 0};
  FreeImage_SetPixelColor(image.get(), 0, 1, &red);
  FIBITMAP* original = image.get();

  Settings settings = DefaultSettings();
  settings.doImageFlipHorizontal = 1;
  image = FlipStage(std::move(image), settings);
  // The same pointer shows the flip works in place; the red pixel moves from top-left to
  // top-right.
  EXPECT_EQ(image.get(), original);
  EXPECT_EQ(PixelAt(image, 1, 0), (Rgb{255, 0, 0}));

  // Horizontal flip is switched off first, so the second call flips only vertically, moving red
  // from top-right to bottom-right.
  settings.doImageFlipHorizontal = 0;
  settings.doImageFlipVertical = 1;
  image = FlipStage(std::move(image), settings);
  EXPECT_EQ(PixelAt(image, 1, 1), (Rgb{255, 0, 0}));
}

// Reads RRGGBB into 0x00BBGGRR: "FF8001" gives 0x0180FF. Each pair is read until its first non-hex
// character, so "1G2H3I" gives 1, 2 and 3. Lengths other than six characters give 0. The test's
// own cases count characters, not bytes.
TEST(ParseHexColor, ReadsPairsLikeHexLiterals) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"FF8001", 0x0180FF}, {"ff8001", 0x0180FF},
      {"000000", 0},        {"1G2H3I", 0x030201},  // each pair stops at its first non-digit
      {"G1H2I3", 0},        {"FF800", 0},
      {"FF80011", 0},       {"", 0},
      {"FFü00", 0},          // five characters, six bytes
      {"ü1ABCD", 0xCDAB00},  // six characters, the first pair has no digit up front
  };
  for (const auto& [text, color] : cases) EXPECT_EQ(ParseHexColor(text), color) << text;
  // The second argument goes into the top byte, and it is kept even when the text gives 0, as with
  // "xyz".
  EXPECT_EQ(ParseHexColor("102030", 255), 0xFF302010u);
  EXPECT_EQ(ParseHexColor("xyz", 128), 0x80000000u);
}

// Every stage is switched on, so a null result shows null passing through the active path, not a
// disabled one.
TEST(GeometryStages, NullPassesThrough) {
  Settings settings = DefaultSettings();
  settings.doImageRotation = settings.doImageResize = 1;
  settings.doImageFlipHorizontal = settings.doImageFlipVertical = 1;
  settings.imageRotation = 90;
  settings.imageWidth = settings.imageHeight = 10;
  EXPECT_FALSE(RotateStage(nullptr, settings));
  EXPECT_FALSE(ResizeStage(nullptr, settings, 0, 0));
  EXPECT_FALSE(FlipStage(nullptr, settings));
}

}  // namespace
}  // namespace pictorix
