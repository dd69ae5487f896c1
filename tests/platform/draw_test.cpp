// The drawing facility over Qt: canvases, their hand-over to FreeImage, pictures and fonts.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "platform/draw_font.h"
#include "platform/draw_qt.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

// Channels as plain ints, so the differences taken in Near cannot wrap.
struct Rgba {
  int red, green, blue, alpha;
};

// The pixel at (x, y) counted from the top.
Rgba PixelAt(const Bitmap& bitmap, int x, int y) {
  RGBQUAD p{};
  // FreeImage counts rows from the bottom, so y is flipped: y = 0 reads row HeightOf - 1.
  FreeImage_GetPixelColor(bitmap.get(), x, HeightOf(bitmap) - 1 - y, &p);
  // RGBQUAD keeps alpha in rgbReserved.
  return {p.rgbRed, p.rgbGreen, p.rgbBlue, p.rgbReserved};
}

::testing::AssertionResult Near(const Rgba& a, const Rgba& b, int tolerance = 1) {
  // Every channel, alpha included, must lie within the tolerance; the default of 1 allows for
  // rounding in blending.
  if (std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
      std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.red << ", " << a.green << ", " << a.blue << ", "
                                       << a.alpha << ") is not near (" << b.red << ", " << b.green
                                       << ", " << b.blue << ", " << b.alpha << ")";
}

// Every test goes through the Qt facility.
const DrawingFacility& Drawing() { return QtDrawingFacility(); }

TEST(Canvas, HandsOverTopDownRowsWithStraightAlpha) {
  std::unique_ptr<Canvas> canvas = Drawing().CreateCanvas(4, 3);
  ASSERT_TRUE(canvas);
  // Only the top-left 2 x 1 is filled. Pixel (1, 0) must come back in the top row with its colour
  // unpremultiplied, and untouched pixels must stay fully transparent at tolerance 0.
  canvas->FillRect(0, 0, 2, 1, {200, 100, 50, 128});
  const Bitmap bitmap = canvas->ToBitmap();
  ASSERT_TRUE(bitmap);
  // Handed-over bitmaps are 32 bits per pixel with alpha.
  EXPECT_EQ(BppOf(bitmap), 32);
  EXPECT_EQ(WidthOf(bitmap), 4);
  EXPECT_EQ(HeightOf(bitmap), 3);
  EXPECT_TRUE(Near(PixelAt(bitmap, 1, 0), {200, 100, 50, 128}));
  EXPECT_TRUE(Near(PixelAt(bitmap, 2, 0), {0, 0, 0, 0}, 0));
  EXPECT_TRUE(Near(PixelAt(bitmap, 0, 2), {0, 0, 0, 0}, 0));
}

TEST(Canvas, BlendsOverOrReplaces) {
  std::unique_ptr<Canvas> canvas = Drawing().CreateCanvas(2, 1);
  ASSERT_TRUE(canvas);
  canvas->FillRect(0, 0, 2, 1, {255, 0, 0, 255});
  canvas->FillRect(0, 0, 1, 1, {0, 0, 255, 100}, Blend::Over);
  canvas->FillRect(1, 0, 1, 1, {0, 0, 255, 100}, Blend::Replace);
  const Bitmap bitmap = canvas->ToBitmap();
  // Over: blue at 100/255 on opaque red leaves red at 255 x 155/255 = 155, gives blue 100 and
  // keeps alpha 255. Replace writes the colour as given, alpha 100 included.
  EXPECT_TRUE(Near(PixelAt(bitmap, 0, 0), {155, 0, 100, 255}));
  EXPECT_TRUE(Near(PixelAt(bitmap, 1, 0), {0, 0, 255, 100}));
}

TEST(Canvas, DrawsAnotherCanvasAtAnOpacity) {
  std::unique_ptr<Canvas> source = Drawing().CreateCanvas(3, 3);
  std::unique_ptr<Canvas> target = Drawing().CreateCanvas(3, 3);
  source->FillRect(0, 0, 3, 3, {0, 255, 0, 255});
  // An opaque source drawn at 128 over a transparent target leaves alpha 128.
  target->DrawCanvas(*source, 128);
  EXPECT_TRUE(Near(PixelAt(target->ToBitmap(), 1, 1), {0, 255, 0, 128}));
  target->DrawCanvas(*source, 300);  // beyond 255 counts as 255
  // Drawing again at 255 covers the earlier half-transparent green fully.
  EXPECT_TRUE(Near(PixelAt(target->ToBitmap(), 1, 1), {0, 255, 0, 255}));
}

TEST(Canvas, RefusesEmptySizes) {
  // Zero or negative width or height gives no canvas.
  EXPECT_FALSE(Drawing().CreateCanvas(0, 5));
  EXPECT_FALSE(Drawing().CreateCanvas(5, -1));
}

// Writes test pictures into a temporary folder so LoadPicture reads real files.
class PictureTest : public ::testing::Test {
 protected:
  // A 5 x 4 picture of (200, 100, 50) with alpha 128, in `format`.
  std::string Save(const char* name, FREE_IMAGE_FORMAT format, int bpp) {
    Bitmap image = Adopt(
        FreeImage_Allocate(5, 4, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    // RGBQUAD lists blue, green, red, then alpha, so this is (200, 100, 50) at alpha 128.
    RGBQUAD color{50, 100, 200, 128};
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) FreeImage_SetPixelColor(image.get(), x, y, &color);
    }
    // The 24-bit case drops alpha before saving, so those pictures must load as opaque.
    if (bpp == 24) image = Adopt(FreeImage_ConvertTo24Bits(image.get()));
    const std::string path = dir.File(name);
    EXPECT_TRUE(FreeImage_Save(format, image.get(), path.c_str(), 0));
    return path;
  }
  testing::TempDir dir;
};

TEST_F(PictureTest, DecodesTheCommonFormats) {
  const struct {
    const char* name;
    FREE_IMAGE_FORMAT format;
    int bpp;
    bool alpha;
  } cases[] = {
      {"a.png", FIF_PNG, 32, true},
      {"b.png", FIF_PNG, 24, false},
      {"c.bmp", FIF_BMP, 24, false},
      {"d.jpg", FIF_JPEG, 24, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Canvas> picture = Drawing().LoadPicture(Save(c.name, c.format, c.bpp));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 5);
    EXPECT_EQ(picture->Height(), 4);
    EXPECT_EQ(picture->HasAlpha(), c.alpha);
    // JPEG is lossy, hence the tolerance of 3; pictures without alpha must load with alpha 255.
    EXPECT_TRUE(Near(PixelAt(picture->ToBitmap(), 2, 2), {200, 100, 50, c.alpha ? 128 : 255}, 3));
  }
  testing::WriteBytes(dir.File("notes.png"), "not a picture");
  // Bytes that are no picture give no canvas, and so does a missing file.
  EXPECT_FALSE(Drawing().LoadPicture(dir.File("notes.png")));
  EXPECT_FALSE(Drawing().LoadPicture(dir.File("missing.png")));
}

TEST_F(PictureTest, GreyKeepsTheAlpha) {
  std::unique_ptr<Canvas> picture = Drawing().LoadPicture(Save("a.png", FIF_PNG, 32));
  ASSERT_TRUE(picture);
  // The weights 77, 150 and 29 sum to 256; here 15400 + 15000 + 1450 = 31850, and 31850 >> 8 = 124
  // on each channel, while alpha 128 is left as it was.
  picture->ToGrey();
  // (77 x 200 + 150 x 100 + 29 x 50) >> 8
  EXPECT_TRUE(Near(PixelAt(picture->ToBitmap(), 0, 0), {124, 124, 124, 128}, 0));
}

TEST(Fonts, FlagsFromTheStyleAndEffectSettings) {
  // Styles 1 to 3 give the style times 256; 0 and anything outside 1 to 3 give 0.
  const int styles[][2] = {{0, 0}, {1, 256}, {2, 512}, {3, 768}, {4, 0}, {-1, 0}};
  for (const auto& [style, flags] : styles) EXPECT_EQ(FontStyleFlags(style), flags) << style;
  // Effects 1 and 2 give 4 and 8; any other value gives 0.
  const int effects[][2] = {{0, 0}, {1, 4}, {2, 8}, {3, 0}};
  for (const auto& [effect, flags] : effects) EXPECT_EQ(FontEffectFlags(effect), flags) << effect;
}

TEST(Fonts, PointsBecomePixelsAt96Dpi) {
  // Pixels are points x 96 / 72, rounded to nearest: 14 gives 18.67, so 19. Sizes of zero or less
  // give 0, and the largest int is capped at kLargestPixelSize.
  const int sizes[][2] = {
      {14, 19}, {12, 16}, {72, 96}, {1, 1}, {0, 0}, {-3, 0}, {INT_MAX, kLargestPixelSize}};
  for (const auto& [points, pixels] : sizes) EXPECT_EQ(FontPixelSize(points), pixels) << points;

  // Liberation Sans's line is about 1.15 em: a 72-point font is a 96-pixel one, whatever the
  // resolution of the picture it is drawn on.
  const std::unique_ptr<DrawFont> font = CreateDrawFont("Arial", 72, 0);
  ASSERT_TRUE(font);
  // At 96 pixels, a line of about 1.15 em is about 110 pixels, inside the bounds 96 to 120.
  EXPECT_GE(font->MeasureRaster("Hg").height, 96);
  EXPECT_LE(font->MeasureRaster("Hg").height, 120);
}

TEST(Fonts, MissingFamiliesAreDrawnInWhatStandsInForThem) {
  // The metric-compatible stand-ins come from the packages the project installs; a family with
  // none ("Verdana", "Tahoma" of the default list) or none known gets the default face.
  const std::string defaultFace = ResolveFontFamily("sans-serif");
  ASSERT_FALSE(defaultFace.empty());
  const struct {
    std::string family;
    std::string drawnIn;
  } cases[] = {
      {"Arial", "Liberation Sans"},
      {"arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"Calibri", "Carlito"},
      {"Cambria", "Caladea"},
      {"Liberation Sans", "Liberation Sans"},
      {"DejaVu Serif", "DejaVu Serif"},
      {"Verdana", defaultFace},
      {"Tahoma", defaultFace},
      {"No Such Font Anywhere", defaultFace},
      {"", defaultFace},
  };
  // Each family must resolve to the expected face and must also give a font that reports that
  // face; "arial" shows the match ignores case.
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveFontFamily(c.family), c.drawnIn) << c.family;
    const std::unique_ptr<DrawFont> font = CreateDrawFont(c.family, 14, 0);
    ASSERT_TRUE(font) << c.family;
    EXPECT_EQ(font->Family(), c.drawnIn) << c.family;
  }

  // Size 0 (or less than a pixel) is the watermark's default size, 14 points.
  const std::unique_ptr<DrawFont> unsized = CreateDrawFont("Arial", 0, 0);
  const std::unique_ptr<DrawFont> sized = CreateDrawFont("Arial", 14, 0);
  ASSERT_TRUE(unsized);
  EXPECT_EQ(unsized->MeasureRaster("Hg").height, sized->MeasureRaster("Hg").height);
  EXPECT_EQ(unsized->MeasureRaster("Hg").width, sized->MeasureRaster("Hg").width);
}

TEST(Fonts, TheWatermarkFontFollowsItsSettings) {
  Settings settings;
  settings.font = "Arial";
  settings.fontSize = 14;
  // Draws "Watermark" in black on a transparent 200 x 40 canvas, counts the pixels with any alpha
  // as ink, and returns that count with the measured text width.
  const auto inkOf = [](const Settings& s) {
    const std::unique_ptr<DrawFont> font = CreateWatermarkFont(s);
    EXPECT_TRUE(font);
    std::unique_ptr<Canvas> canvas = QtDrawingFacility().CreateCanvas(200, 40);
    canvas->DrawText(*font, "Watermark", 2, 2, {0, 0, 0, 255}, TextRendering::Raster, Blend::Over);
    const Bitmap bitmap = canvas->ToBitmap();
    int ink = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 200; ++x) ink += PixelAt(bitmap, x, y).alpha != 0;
    }
    return std::pair{ink, font->MeasureRaster("Watermark").width};
  };
  const auto [plainInk, plainWidth] = inkOf(settings);
  EXPECT_GT(plainInk, 0);
  settings.fontStyle = 1;
  // Bold must make the text wider.
  EXPECT_GT(inkOf(settings).second, plainWidth) << "bold";
  settings.fontStyle = 0;
  for (int effect : {1, 2}) {
    settings.fontEffect = static_cast<int8_t>(effect);
    // Each effect must add more than 20 inked pixels to the plain text.
    EXPECT_GT(inkOf(settings).first, plainInk + 20) << "effect " << effect;
  }
  settings.font = "No Such Font Anywhere";
  // An unknown family still gives a font.
  EXPECT_TRUE(CreateWatermarkFont(settings));
}

}  // namespace
}  // namespace pictorix
