/*
 * Tests how watermark text is split into lines at a case-insensitive %EOL% marker, laid out in a
 * box, rendered and placed on a page. Layout is checked with FixedFont, whose measures are plain
 * multiples of the character count, so every box size and line corner can be worked out by hand.
 * Rendering uses a real 14-point Arial font, red ink and a blue background. Those tests compare
 * the rendered size with LayoutTextWatermark for the same font, and compare the exact set of RGBA
 * values the bitmap holds.
 */
#include "engine/stages/text_watermark.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "engine/stages/overlay_stages.h"
#include "overlay_test_support.h"
#include "platform/draw_font.h"

namespace pictorix {
namespace {

using testing::DefaultSettings;
using testing::DrawingContext;
using testing::Rgb;

// Measures every character `charWidth` wide and every line `height` high; vector text comes out
// `vectorExtra` wider than raster text.
class FixedFont final : public DrawFont {
 public:
  // vectorExtra is added once per line, not per character.
  FixedFont(int charWidth, int height, double vectorExtra = 0)
      : charWidth_(charWidth), height_(height), vectorExtra_(vectorExtra) {}
  Extent MeasureRaster(std::string_view line) const override {
    return {charWidth_ * static_cast<int>(line.size()), height_};
  }
  double MeasureVector(std::string_view line) const override {
    return MeasureRaster(line).width + vectorExtra_;
  }
  std::string Family() const override { return "Fixed"; }

 private:
  int charWidth_, height_;
  double vectorExtra_;
};

// Markers at either end give empty lines, and empty text still gives one empty line. "eol%"
// without its leading "%" is left as text.
TEST(SplitWatermarkLines, BreaksAtTheMarkerInAnyCase) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitWatermarkLines("a%EOL%bb%eol%ccc"), (Lines{"a", "bb", "ccc"}));
  EXPECT_EQ(SplitWatermarkLines("%Eol%x%eOl%"), (Lines{"", "x", ""}));
  EXPECT_EQ(SplitWatermarkLines("100% sure, eol%"), (Lines{"100% sure, eol%"}));
  EXPECT_EQ(SplitWatermarkLines(""), (Lines{""}));
}

// `alignment` is 0 for left, 1 for centred and 2 for right, as the cases below use it. Values `x`
// and `y` are relative to the box.
struct LayoutCase {
  const char* name;
  std::string text;
  int alignment, padding, leading;
  bool antialiased;
  FixedFont font;
  int width, height;                      // the box
  std::vector<std::pair<int, int>> tops;  // each line's top-left corner
};

TEST(LayoutTextWatermark, BoxAndLinePositions) {
  const std::string hundred(100, 'x');
  const std::string thirtyOne(31, 'x');
  // Worked example for "right aligned with padding": widths 7, 14 and 21 give a box 21 + 8 wide
  // and 3 x 16 + 8 high, and each x is 4 + 21 - width. In a layout of several lines, each line is
  // counted as at least 10 wide and 10 high. Leading is added between lines only, so for three
  // lines of 16 with leading -4 the height is 16 x 3 - 8 = 40. The centred gap is (100 - 31) / 2.
  // Alignment 7 drops the horizontal padding but keeps the vertical.
  const LayoutCase cases[] = {
      // Every line ends four pixels from the right edge of a box of 21 + 2 x 4.
      {"right aligned with padding",
       "a%EOL%bb%eol%ccc",
       2,
       4,
       0,
       false,
       {7, 16},
       29,
       56,
       {{18, 4}, {11, 20}, {4, 36}}},
      {"leading between lines", "a%eol%b", 0, 0, 5, false, {7, 16}, 10, 37, {{0, 0}, {0, 21}}},
      {"negative leading",
       "a%eol%b%eol%c",
       0,
       0,
       -4,
       false,
       {7, 16},
       10,
       40,
       {{0, 0}, {0, 12}, {0, 24}}},
      {"lines measure at least 10", "a%eol%b", 0, 0, 0, false, {3, 6}, 10, 20, {{0, 0}, {0, 10}}},
      {"a single line measures as it is", "ab", 1, 2, 9, false, {3, 6}, 10, 10, {{2, 2}}},
      // 34.5 rounds away from zero.
      {"centred",
       hundred + "%eol%" + thirtyOne,
       1,
       0,
       0,
       false,
       {1, 16},
       100,
       32,
       {{0, 0}, {35, 16}}},
      {"left with padding", "a%eol%bb", 0, 3, 0, false, {7, 16}, 20, 38, {{3, 3}, {3, 19}}},
      {"unknown alignment", "a%eol%bb", 7, 3, 0, false, {7, 16}, 20, 38, {{0, 3}, {0, 19}}},
      // Vector widths 7.5 and 14.5 align as 8 and 15 in a box measured as raster text.
      {"antialiased aligns by vector width",
       "a%eol%bb",
       2,
       0,
       0,
       true,
       {7, 16, 0.5},
       14,
       32,
       {{6, 0}, {-1, 16}}},
      // Gaps of 4 and -3: -1.5 also rounds away from zero.
      {"antialiased centring past the box",
       "a%eol%bb",
       1,
       0,
       0,
       true,
       {7, 16, 2.5},
       14,
       32,
       {{2, 0}, {-2, 16}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = DefaultSettings();
    settings.textAlignment = static_cast<int8_t>(c.alignment);
    settings.textPadding = c.padding;
    settings.fontLeading = c.leading;
    settings.textAntialiasing = c.antialiased ? 1 : 0;
    // The font is passed by reference and only measured, never drawn.
    const TextWatermarkLayout layout = LayoutTextWatermark(c.text, settings, c.font);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    std::vector<std::pair<int, int>> tops;
    for (const auto& line : layout.lines) tops.emplace_back(line.x, line.y);
    EXPECT_EQ(tops, c.tops);
  }
}

TEST(LayoutTextWatermark, AbsurdPaddingStaysInRange) {
  Settings settings = DefaultSettings();
  settings.textPadding = std::numeric_limits<int32_t>::max();
  settings.fontLeading = std::numeric_limits<int32_t>::max();
  // 7 + 2 x INT32_MAX would wrap around; the expected result is the largest int instead.
  const TextWatermarkLayout layout = LayoutTextWatermark("a%eol%b", settings, FixedFont(7, 16));
  EXPECT_EQ(layout.width, std::numeric_limits<int>::max());
  EXPECT_EQ(layout.height, std::numeric_limits<int>::max());
}

// The rendering, with the real drawing facility and the default watermark font.
class RenderTextWatermarkTest : public ::testing::Test {
 protected:
  // ASSERT in SetUp ends the test before any rendering when no such font is available.
  void SetUp() override {
    font = CreateDrawFont("Arial", 14, 0);
    ASSERT_TRUE(font);
    settings = DefaultSettings();
    settings.doWatermark = 1;
    settings.fontColor = "FF0000";
    settings.backColor = "0000FF";
  }

  Bitmap Render(const RunState& state = {}) {
    return RenderTextWatermark(settings, state, DrawingContext(font.get()));
  }

  // Every distinct (red, green, blue, alpha) in the bitmap.
  static std::set<std::tuple<int, int, int, int>> Colours(const Bitmap& bitmap) {
    std::set<std::tuple<int, int, int, int>> colours;
    for (int y = 0; y < HeightOf(bitmap); ++y) {
      for (int x = 0; x < WidthOf(bitmap); ++x) {
        RGBQUAD p{};
        FreeImage_GetPixelColor(bitmap.get(), x, y, &p);
        colours.emplace(p.rgbRed, p.rgbGreen, p.rgbBlue, p.rgbReserved);
      }
    }
    return colours;
  }

  std::unique_ptr<DrawFont> font;
  Settings settings;
};

// Opaque background and invisible ink make the box itself measurable, in both raster and
// antialiased modes.
TEST_F(RenderTextWatermarkTest, TheBoxIsTheLayoutFilledWithTheBackground) {
  settings.backOpacity = 255;
  settings.textOpacity = 0;
  for (const char* text : {"Pictorix", "%", "a%EOL%bb%eol%ccc"}) {
    for (int antialiased : {0, 1}) {
      SCOPED_TRACE(std::string(text) + (antialiased ? " antialiased" : " raster"));
      settings.text = text;
      settings.textAntialiasing = static_cast<int8_t>(antialiased);
      const Bitmap box = Render();
      ASSERT_TRUE(box);
      EXPECT_EQ(BppOf(box), 32);
      const TextWatermarkLayout layout = LayoutTextWatermark(text, settings, *font);
      EXPECT_EQ(WidthOf(box), layout.width);
      EXPECT_EQ(HeightOf(box), layout.height);
      // Invisible text leaves the background alone, raster ink writing alpha 0 aside.
      if (antialiased) {
        EXPECT_EQ(Colours(box), (decltype(Colours(box)){{0, 0, 255, 255}}));
      }
    }
  }
  // A lone "%" is no token and is drawn as typed.
  settings.text = "%";
  // The positive width keeps this equality from passing as 0 == 0.
  EXPECT_EQ(WidthOf(Render()), font->MeasureRaster("%").width);
  EXPECT_GT(font->MeasureRaster("%").width, 0);
}

TEST_F(RenderTextWatermarkTest, RasterTextWritesItsOwnOpacities) {
  settings.text = "Pictorix%eol%watermark";
  settings.textOpacity = 200;
  settings.backOpacity = 60;
  settings.textPadding = 3;
  const Bitmap box = Render();
  ASSERT_TRUE(box);
  // Two-level glyphs: every pixel is the ink or the background, each with its own alpha.
  EXPECT_EQ(Colours(box), (decltype(Colours(box)){{255, 0, 0, 200}, {0, 0, 255, 60}}));
}

// With both layers opaque, pure ink and pure background appear along with blended edge pixels.
TEST_F(RenderTextWatermarkTest, AntialiasedTextFadesItsLayers) {
  settings.text = "Pictorix";
  settings.textAntialiasing = 1;
  settings.textOpacity = 255;
  settings.backOpacity = 255;
  const auto colours = Colours(Render());
  EXPECT_TRUE(colours.contains({255, 0, 0, 255}));
  EXPECT_TRUE(colours.contains({0, 0, 255, 255}));
  EXPECT_GT(colours.size(), 2u) << "glyph edges blend ink and background";

  // Over a transparent background, every visible pixel must still be pure red. Alpha may exceed
  // 128 by one for rounding.
  settings.backOpacity = 0;
  settings.textOpacity = 128;
  for (const auto& [red, green, blue, alpha] : Colours(Render())) {
    EXPECT_LE(alpha, 129);
    if (alpha > 0) {
      EXPECT_EQ(std::tie(red, green, blue), std::make_tuple(255, 0, 0));
    }
  }
}

// The %width% token is replaced by state.outputWidth, so the box is as wide as the text "123".
TEST_F(RenderTextWatermarkTest, SizeTokensReadThePageConvertedBefore) {
  settings.text = "%width%";
  RunState state;
  state.outputWidth = 123;
  EXPECT_EQ(WidthOf(Render(state)), font->MeasureRaster("123").width);
}

// Both a null font and a default context give an empty bitmap.
TEST_F(RenderTextWatermarkTest, NoFontNoWatermark) {
  settings.text = "Pictorix";
  EXPECT_FALSE(RenderTextWatermark(settings, RunState{}, DrawingContext(nullptr)));
  EXPECT_FALSE(RenderTextWatermark(settings, RunState{}, ConversionContext{}));
}

// Opaque white background with invisible ink makes the box show up against the blue page. Its
// corner must be the text offsets (3, 4), while imagePosition 8 must have no effect.
TEST_F(RenderTextWatermarkTest, ThePageGetsTheBoxWhereTheTextSettingsPlaceIt) {
  settings.text = "Pictorix";
  settings.backColor = "FFFFFF";
  settings.backOpacity = 255;
  settings.textAntialiasing = 1;
  settings.textOpacity = 0;
  settings.textPosition = 0;
  settings.textXOffset = 3;
  settings.textYOffset = 4;
  settings.imagePosition = 8;  // belongs to the image watermark
  RunState state;
  const DrawFont::Extent extent = font->MeasureRaster("Pictorix");
  const Bitmap page = WatermarkStage{}(testing::MakeRgb(200, 100, 0, 0, 255), settings, state,
                                       DrawingContext(font.get()), {200, 100});
  ASSERT_TRUE(page);
  // Red and green above 200 tell the white box apart from the blue page.
  const auto white = [](const Rgb& p) { return p.red > 200 && p.green > 200; };
  EXPECT_EQ(testing::BoundingBox(page, white), (testing::Box{3, 4, extent.width, extent.height}));
}

}  // namespace
}  // namespace pictorix
