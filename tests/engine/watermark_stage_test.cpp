/*
 * Tests WatermarkStage with picture watermarks on a 200 x 100 blue photograph: the anchors,
 * offsets, frame boundary, cropping, rotation, opacity, greyscale, and the 24-bit output. The
 * fixture saves a plain red PNG of the requested size into a temporary folder and points the
 * settings at it. Each case then finds where the watermark landed from the bounding box of red
 * pixels.
 */
#include <gtest/gtest.h>

#include "engine/stages/overlay_stages.h"
#include "overlay_test_support.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

using testing::BoundingBox;
using testing::Box;
using testing::DefaultSettings;
using testing::DrawingContext;
using testing::MakeGrey;
using testing::MakeRgb;
using testing::Near;
using testing::PixelAt;
using testing::Rgb;

// Red with alpha 254, written pixel by pixel: FreeImage's fill makes 32-bit pixels opaque, and a
// fully opaque picture would be saved without an alpha channel.
Bitmap TranslucentRed(int width, int height) {
  // A 32-bit bitmap with RGBA masks, so each pixel keeps an alpha byte.
  Bitmap image = Adopt(FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                          FI_RGBA_BLUE_MASK));
  // RGBQUAD runs blue, green, red, reserved, so this is red 255 with alpha 254.
  RGBQUAD color{0, 0, 255, 254};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) FreeImage_SetPixelColor(image.get(), x, y, &color);
  }
  return image;
}

// The thresholds also accept faded or blended reds.
bool IsRed(const Rgb& color) { return color.red > 128 && color.blue < 128; }

class WatermarkStageTest : public ::testing::Test {
 protected:
  // An opaque red picture of the given size, as the "Image" of an image watermark.
  Settings ImageWatermark(int markWidth, int markHeight) {
    // The name carries the size, so marks of different sizes never overwrite one another.
    const std::string path =
        dir.File("mark" + std::to_string(markWidth) + "x" + std::to_string(markHeight) + ".png");
    testing::SavePicture(MakeRgb(markWidth, markHeight, 255, 0, 0), FIF_PNG, path);
    Settings settings = DefaultSettings();
    settings.doWatermark = 2;
    settings.image = path;
    return settings;
  }

  // A 200 x 100 blue photograph with the watermark of `settings`.
  Bitmap Watermark(const Settings& settings, Bitmap photo = MakeRgb(200, 100, 0, 0, 255)) {
    // Width and height are read before `photo` is moved into the call. An argument list does not
    // fix its evaluation order, so reading them there could meet a moved-from bitmap.
    RunState state;
    const int width = WidthOf(photo);
    const int height = HeightOf(photo);
    return WatermarkStage{}(std::move(photo), settings, state, DrawingContext(), {width, height});
  }

  testing::TempDir dir;
};

// `position` counts anchors from 0 for top left to 8 for bottom right, row by row.
struct PlacementCase {
  const char* name;
  int markWidth, markHeight;
  int position;
  int xOffset, yOffset;
  int frame;     // width of a frame on all four sides; 0 for none
  int boundary;  // 1 keeps the watermark inside the frame
  int rotation;
  Box expected;  // where the watermark lands; empty when it does not
};

TEST_F(WatermarkStageTest, PlacesCropsAndTurnsTheWatermark) {
  // Worked numbers: top right x is 200 - 50 - 10 = 140, and bottom y is 100 - 20 - 10 = 70.
  // Centred axes ignore the offset: (200 - 50) / 2 = 75, and odd sizes give (200 - 51) / 2 = 74.
  // Inside a 5-pixel frame, x is 200 - 5 - 50 - 10 = 135. A mark 300 wide is cut to 200 - 10 =
  // 190, and when centred sits at (200 - 190) / 2 = 5. Turned 90 degrees, the 50 x 20 mark becomes
  // 20 x 50 before it is placed.
  const PlacementCase cases[] = {
      {"top left", 50, 20, 0, 10, 10, 0, 0, 0, {10, 10, 50, 20}},
      {"top centre", 50, 20, 1, 10, 10, 0, 0, 0, {75, 10, 50, 20}},
      {"top right", 50, 20, 2, 10, 10, 0, 0, 0, {140, 10, 50, 20}},
      {"middle left", 50, 20, 3, 10, 10, 0, 0, 0, {10, 40, 50, 20}},
      {"middle centre", 50, 20, 4, 10, 10, 0, 0, 0, {75, 40, 50, 20}},
      {"middle right", 50, 20, 5, 10, 10, 0, 0, 0, {140, 40, 50, 20}},
      {"bottom left", 50, 20, 6, 10, 10, 0, 0, 0, {10, 70, 50, 20}},
      {"bottom centre", 50, 20, 7, 10, 10, 0, 0, 0, {75, 70, 50, 20}},
      {"bottom right", 50, 20, 8, 10, 10, 0, 0, 0, {140, 70, 50, 20}},
      {"unknown anchor", 50, 20, 9, 10, 10, 0, 0, 0, {0, 0, 50, 20}},
      {"odd centring truncates", 51, 21, 4, 0, 0, 0, 0, 0, {74, 39, 51, 21}},
      {"inside the frame", 50, 20, 8, 10, 10, 5, 1, 0, {135, 65, 50, 20}},
      {"frame ignored at boundary image", 50, 20, 8, 10, 10, 5, 0, 0, {140, 70, 50, 20}},
      {"cropped to the free area", 300, 20, 0, 10, 10, 0, 0, 0, {10, 10, 190, 20}},
      {"cropped by the offset, centred", 300, 20, 4, 10, 10, 0, 0, 0, {5, 40, 190, 20}},
      // The crop keeps to the offsets, so at a bottom anchor what is left touches the top.
      {"cropped in height", 50, 150, 6, 10, 10, 0, 0, 0, {10, 0, 50, 90}},
      {"negative offset pastes nothing", 50, 20, 0, -20, 10, 0, 0, 0, {}},
      {"turned before placing", 50, 20, 8, 10, 10, 0, 0, 90, {170, 40, 20, 50}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = ImageWatermark(c.markWidth, c.markHeight);
    settings.imagePosition = static_cast<int8_t>(c.position);
    settings.imageXOffset = c.xOffset;
    settings.imageYOffset = c.yOffset;
    settings.imageBoundary = static_cast<int8_t>(c.boundary);
    settings.watermarkImageRotation = c.rotation;
    if (c.frame > 0) {
      settings.doFrame = 1;
      settings.solidLeft = settings.solidRight = settings.solidTop = settings.solidBottom = c.frame;
    }
    const Bitmap marked = Watermark(settings);
    ASSERT_TRUE(marked);
    // The output is 24-bit in every placement case.
    EXPECT_EQ(BppOf(marked), 24);
    EXPECT_EQ(BoundingBox(marked, IsRed), c.expected);
    // When nothing is pasted, the photograph must come back untouched, not just free of red.
    if (c.expected.width == 0) {
      EXPECT_EQ(BoundingBox(marked, [](const Rgb& p) { return p != Rgb{0, 0, 255}; }), Box{});
    }
  }
}

TEST_F(WatermarkStageTest, NothingLeftAfterCroppingFailsThePage) {
  // Each of these offsets leaves no width or no height free, so the stage returns an empty bitmap
  // instead of a page.
  for (const auto& [x, y] : {std::pair{200, 10}, std::pair{10, 100}, std::pair{250, 10}}) {
    Settings settings = ImageWatermark(50, 20);
    settings.imagePosition = 0;
    settings.imageXOffset = x;
    settings.imageYOffset = y;
    EXPECT_FALSE(Watermark(settings)) << x << "/" << y;
  }
}

TEST_F(WatermarkStageTest, OpacityFadesOverBlackUnlessThePictureHasAlpha) {
  const std::string opaque = dir.File("opaque.bmp");
  const std::string translucent = dir.File("alpha.png");
  testing::SavePicture(MakeRgb(40, 30, 255, 0, 0), FIF_BMP, opaque);
  testing::SavePicture(TranslucentRed(40, 30), FIF_PNG, translucent);
  const struct {
    const char* name;
    std::string picture;
    int opacity;
    bool greyscale;
    // Opacity 128 gives red 127 whether the mark is opaque or translucent. A mark that is opaque
    // fades toward black and still hides the blue. The alpha-254 mark lets about half of the blue
    // through.
    Rgb expected;  // the middle of the watermark on the blue photograph
  } cases[] = {
      {"opaque at full opacity", opaque, 255, false, {254, 0, 0}},
      // Faded over black, the picture darkens but still hides the photograph.
      {"opaque at half opacity", opaque, 128, false, {127, 0, 0}},
      {"alpha at half opacity", translucent, 128, false, {127, 0, 127}},
      {"greyscale", opaque, 255, true, {75, 75, 75}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = DefaultSettings();
    settings.doWatermark = 2;
    settings.image = c.picture;
    settings.imageOpacity = c.opacity;
    settings.imageGreyscale = c.greyscale ? 1 : 0;
    settings.imagePosition = 0;
    const Bitmap marked = Watermark(settings);
    ASSERT_TRUE(marked);
    // A tolerance of 2 allows for rounding, such as 254 at full opacity.
    EXPECT_TRUE(Near(PixelAt(marked, 30, 25), c.expected, 2));
    // A point outside the 40 x 30 mark must stay the photograph's blue.
    EXPECT_EQ(PixelAt(marked, 100, 80), (Rgb{0, 0, 255}));
  }
}

// Only doWatermark 0 returns the grey picture at its own depth. A missing or unreadable picture
// and an unknown kind still come back as 24-bit copies with the same grey.
TEST_F(WatermarkStageTest, WithoutAWatermarkOnlyConvertsTo24Bits) {
  const struct {
    const char* name;
    int doWatermark;
    std::string image;
    int expectedBpp;
  } cases[] = {
      {"off", 0, "", 8},
      {"picture missing", 2, dir.File("missing.png"), 24},
      {"not a picture", 2, dir.File("notes.png"), 24},
      {"unknown kind", 3, "", 24},
  };
  // dir.File only builds a path, so this file may be written after the cases that name it.
  testing::WriteBytes(dir.File("notes.png"), "not a picture");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = DefaultSettings();
    settings.doWatermark = static_cast<int8_t>(c.doWatermark);
    settings.image = c.image;
    const Bitmap marked = Watermark(settings, MakeGrey(200, 100, 77));
    ASSERT_TRUE(marked);
    EXPECT_EQ(BppOf(marked), c.expectedBpp);
    EXPECT_EQ(BoundingBox(marked, [](const Rgb& p) { return p != Rgb{77, 77, 77}; }), Box{});
  }
}

}  // namespace
}  // namespace pictorix
