/*
 * Tests of the four colour stages and of the mapping from the dither setting to a FreeImage dither
 * mode. Each test starts from DefaultSettings, switches on the stages it needs and builds an image
 * with the test-support helpers. It moves the image into a stage and checks the returned bitmap's
 * depth and chosen pixels. A stage takes its input Bitmap by value and returns a Bitmap, so calls
 * chain and each result replaces its input.
 */
#include "engine/stages/colour_stages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine_test_support.h"

namespace pictorix {
namespace {

using testing::DefaultSettings;
using testing::PixelAt;
using testing::Rgb;

bool SamePixels(const Bitmap& a, const Bitmap& b) {
  // Dimensions and depth are compared first, so that a row length taken from a is also valid for b
  // in memcmp.
  if (WidthOf(a) != WidthOf(b) || HeightOf(a) != HeightOf(b) || BppOf(a) != BppOf(b)) {
    return false;
  }
  // FreeImage_GetLine gives the bytes of pixel data in one row without padding, so padding bytes
  // never affect the result.
  const unsigned rowBytes = FreeImage_GetLine(a.get());
  for (int y = 0; y < HeightOf(a); ++y) {
    if (std::memcmp(FreeImage_GetScanLine(a.get(), y), FreeImage_GetScanLine(b.get(), y),
                    rowBytes) != 0) {
      return false;
    }
  }
  return true;
}

TEST(ColorCorrectionStage, NeutralValuesLeavePixelsAsTheyAre) {
  Settings settings = DefaultSettings();
  settings.doImageColorCorrection = 1;
  Bitmap reference = testing::MakeNoise(33, 17);
  // The check relies on two MakeNoise calls of the same size giving identical pixels.
  Bitmap output = ColorCorrectionStage(testing::MakeNoise(33, 17), settings);
  ASSERT_TRUE(output);
  EXPECT_TRUE(SamePixels(output, reference));
}

TEST(ColorCorrectionStage, AdjustsAndWorksOnA24BitCopyOfShallowImages) {
  Settings settings = DefaultSettings();
  settings.doImageColorCorrection = 1;
  settings.imageInvert = 1;
  // The bilevel image's left half is black, its right half white.
  Bitmap output = ColorCorrectionStage(testing::MakeBilevel(8, 2), settings);
  ASSERT_TRUE(output);
  EXPECT_EQ(BppOf(output), 24);
  // Inverting turns the black left edge at x 0 white and the white right edge at x 7 black.
  EXPECT_EQ(PixelAt(output, 0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(output, 7, 0), (Rgb{0, 0, 0}));

  settings.imageInvert = 0;
  settings.imageBrightness = 50;
  output = ColorCorrectionStage(testing::MakeRgb(4, 4, 100, 100, 100), settings);
  EXPECT_EQ(BppOf(output), 24);
  // Only the direction is checked: brightness 50 must raise a grey of 100, whatever the exact
  // amount.
  EXPECT_GT(PixelAt(output, 0, 0).red, 100);
}

TEST(GreyscaleStage, GivesEightBitGrey) {
  Settings settings = DefaultSettings();
  settings.doImageGreyscale = 1;
  Bitmap output = GreyscaleStage(testing::MakeRgb(4, 4, 255, 0, 0), settings);
  ASSERT_TRUE(output);
  EXPECT_EQ(BppOf(output), 8);
  EXPECT_EQ(FreeImage_GetColorType(output.get()), FIC_MINISBLACK);
  const Rgb pixel = PixelAt(output, 0, 0);
  // Pure red gives a grey strictly between 0 and 255 that is the same on every channel.
  EXPECT_EQ(pixel.red, pixel.blue);
  EXPECT_GT(pixel.red, 0);
  EXPECT_LT(pixel.red, 255);
}

TEST(ThresholdStage, SplitsAtTheLevelIntoOneBit) {
  Settings settings = DefaultSettings();
  settings.doImageThreshold = 1;
  settings.imageThreshold = 256 + 128;  // only the low byte counts
  Bitmap output = ThresholdStage(testing::MakeGreyRamp(256, 2), settings);
  ASSERT_TRUE(output);
  EXPECT_EQ(BppOf(output), 1);
  // On the ramp, column 127 goes black and column 128 goes white, so a value equal to the level
  // counts as white.
  EXPECT_EQ(PixelAt(output, 127, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(PixelAt(output, 128, 0), (Rgb{255, 255, 255}));

  // A bilevel image goes through 24 bits and comes back bilevel.
  output = ThresholdStage(testing::MakeBilevel(8, 2), settings);
  ASSERT_TRUE(output);
  EXPECT_EQ(BppOf(output), 1);
  EXPECT_EQ(PixelAt(output, 7, 1), (Rgb{255, 255, 255}));
}

TEST(DitherStage, EveryAlgorithmGivesOneBit) {
  Settings settings = DefaultSettings();
  settings.doImageDither = 1;
  // Values 0 to 7 cover every algorithm the setting names, including 7, which maps back to
  // Floyd-Steinberg.
  for (int8_t algorithm = 0; algorithm <= 7; ++algorithm) {
    settings.imageDitherAlgorithm = algorithm;
    Bitmap output = DitherStage(testing::MakeGreyRamp(64, 64), settings);
    ASSERT_TRUE(output) << int{algorithm};
    EXPECT_EQ(BppOf(output), 1) << int{algorithm};
  }
}

TEST(DitherStage, TakesTheThresholdResultWhenBothAreOn) {
  Settings settings = DefaultSettings();
  settings.doImageThreshold = settings.doImageDither = 1;
  settings.imageThreshold = 128;
  // The dither stage gets the threshold stage's one-bit result and must keep it, so the ramp's
  // ends stay pure black and white.
  Bitmap output = DitherStage(ThresholdStage(testing::MakeGreyRamp(64, 8), settings), settings);
  ASSERT_TRUE(output);
  EXPECT_EQ(BppOf(output), 1);
  EXPECT_EQ(PixelAt(output, 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(PixelAt(output, 63, 0), (Rgb{255, 255, 255}));
}

TEST(DitherAlgorithmFor, MapsEverySettingValue) {
  // 7 and -1 fall outside the named modes and map to FID_FS.
  const std::pair<int, FREE_IMAGE_DITHER> cases[] = {
      {0, FID_FS},           {1, FID_BAYER4x4},   {2, FID_BAYER8x8},
      {3, FID_BAYER16x16},   {4, FID_CLUSTER6x6}, {5, FID_CLUSTER8x8},
      {6, FID_CLUSTER16x16}, {7, FID_FS},         {-1, FID_FS},
  };
  for (const auto& [setting, dither] : cases) {
    EXPECT_EQ(DitherAlgorithmFor(setting), dither) << setting;
  }
}

TEST(ColourStages, SwitchedOffKeepTheImageAndNullPassesThrough) {
  Settings settings = DefaultSettings();
  Bitmap image = testing::MakeGrey(4, 4, 1);
  // The raw pointer shows that switched-off stages hand back the very same bitmap, not a copy.
  FIBITMAP* original = image.get();
  image = ColorCorrectionStage(std::move(image), settings);
  image = GreyscaleStage(std::move(image), settings);
  image = ThresholdStage(std::move(image), settings);
  image = DitherStage(std::move(image), settings);
  EXPECT_EQ(image.get(), original);

  settings.doImageColorCorrection = settings.doImageGreyscale = 1;
  settings.doImageThreshold = settings.doImageDither = 1;
  // With every stage switched on, a null input still gives a null result instead of failing.
  EXPECT_FALSE(ColorCorrectionStage(nullptr, settings));
  EXPECT_FALSE(GreyscaleStage(nullptr, settings));
  EXPECT_FALSE(ThresholdStage(nullptr, settings));
  EXPECT_FALSE(DitherStage(nullptr, settings));
}

}  // namespace
}  // namespace pictorix
