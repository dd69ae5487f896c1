// Pages read in bands of rows go through the stages that work row by row, and the resize, without
// ever being held whole. The stages give the very JPEG bytes of the whole-picture path; the resize
// stays within a stated distance of FreeImage's. The tests lower the streaming size to one pixel
// and set a memory limit of one byte: the whole-picture path refuses every page under it, so a
// page written under it went through the bands.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "engine/convert_file.h"
#include "engine/decode/strip_bands.h"
#include "engine/stages/band_resize.h"
#include "engine/stages/geometry_stages.h"
#include "engine_test_support.h"
#include "overlay_test_support.h"
#include "platform/draw_font.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

using testing::SampledTiffPage;

class BandPipelineTest : public ::testing::Test {
 protected:
  BandPipelineTest() { settings_ = testing::DefaultSettings(); }

  // Converts `input` into a fresh folder, in bands or whole; the files written, by name.
  std::map<std::string, std::string> Convert(const std::string& input, bool inBands) {
    const std::string out = dir_.Path() + "out" + std::to_string(runs_++) + "/";
    std::filesystem::create_directory(out);
    state_ = testing::JpegRun(settings_, out, input);
    state_.streamingMinPixels = inBands ? 1 : 0;
    if (inBands) state_.memoryLimitBytes = 1;
    const std::unique_ptr<DrawFont> font =
        settings_.doWatermark == 1 ? CreateWatermarkFont(settings_) : nullptr;
    converted_ = ConvertFile(settings_, state_, testing::DrawingContext(font.get()));
    std::map<std::string, std::string> files;
    for (const std::string& name : testing::FileNames(out)) {
      files[name] = testing::ReadBytes(out + name);
    }
    return files;
  }

  testing::TempDir dir_;
  Settings settings_;
  RunState state_;
  bool converted_ = false;
  int runs_ = 0;
};

// Pages of several bands (the first one short), in the layouts that are read in bands.
const std::pair<const char*, SampledTiffPage> kPages[] = {
    {"grey", {.width = 83, .height = 250}},
    {"grey min-is-white, tiles, ICC",
     {.width = 83, .height = 250, .photometric = 0, .tileSide = 16, .iccBytes = 300}},
    {"bilevel", {.width = 83, .height = 250, .bitsPerSample = 1, .resolutionUnit = RESUNIT_INCH}},
    {"bilevel min-is-white",
     {.width = 83, .height = 250, .bitsPerSample = 1, .photometric = 0, .rowsPerStrip = 250}},
    {"grey 16", {.width = 83, .height = 250, .bitsPerSample = 16, .low = 900, .high = 40000}},
    {"RGB, ICC",
     {.width = 83, .height = 250, .samplesPerPixel = 3, .photometric = 2, .iccBytes = 300}},
    {"RGBA tiles",
     {.width = 83,
      .height = 250,
      .samplesPerPixel = 4,
      .photometric = 2,
      .extraSample = EXTRASAMPLE_UNASSALPHA,
      .tileSide = 32}},
    {"RGB 16",
     {.width = 83,
      .height = 250,
      .samplesPerPixel = 3,
      .bitsPerSample = 16,
      .photometric = 2,
      .low = 0,
      .high = 65535}},
};

TEST_F(BandPipelineTest, RowStagesWriteTheBytesOfTheWholePicturePath) {
  const std::string picture = dir_.File("mark.png");
  testing::SavePicture(testing::MakeRgba(21, 130, 200, 30, 90, 160), FIF_PNG, picture);
  const std::pair<const char*, std::function<void(Settings&)>> settings[] = {
      {"brightness, contrast, gamma",
       [](Settings& s) {
         s.doImageColorCorrection = 1;
         s.imageBrightness = 20;
         s.imageContrast = -30;
         s.imageGamma = 1.6f;
       }},
      {"invert", [](Settings& s) { s.doImageColorCorrection = 1, s.imageInvert = 1; }},
      {"greyscale", [](Settings& s) { s.doImageGreyscale = 1; }},
      {"threshold", [](Settings& s) { s.doImageThreshold = 1, s.imageThreshold = 100; }},
      {"mirrored", [](Settings& s) { s.doImageFlipHorizontal = 1; }},
      {"Bayer 4 dither", [](Settings& s) { s.doImageDither = 1, s.imageDitherAlgorithm = 1; }},
      {"Bayer 16 dither", [](Settings& s) { s.doImageDither = 1, s.imageDitherAlgorithm = 3; }},
      {"clustered 6 dither", [](Settings& s) { s.doImageDither = 1, s.imageDitherAlgorithm = 4; }},
      {"frame at half opacity",
       [](Settings& s) {
         s.doFrame = 1;
         s.solidLeft = 7, s.solidRight = 3, s.solidTop = 110, s.solidBottom = 20;
         s.solidTopColor = "FF0000", s.solidLeftColor = "00FF00";
         s.solidOpacity = 128;
       }},
      {"text watermark across bands",
       [](Settings& s) {
         s.doWatermark = 1;
         s.text = "Band %filename%";
         s.fontSize = 30;
         s.textPosition = 4;
         s.textRotation = 90;
       }},
      {"picture watermark inside the frame",
       [&picture](Settings& s) {
         s.doFrame = 1;
         s.solidLeft = s.solidRight = s.solidTop = s.solidBottom = 5;
         s.doWatermark = 2;
         s.image = picture;
         s.imageOpacity = 180;
         s.imageBoundary = 1;
         s.imagePosition = 5;
         s.imageXOffset = 3;
       }},
      {"colour page to 8 bits", [](Settings& s) { s.jpgBpp = 8; }},
      {"all together",
       [](Settings& s) {
         s.doImageFlipHorizontal = 1;
         s.doImageColorCorrection = 1, s.imageContrast = 25;
         s.doImageGreyscale = 1;
         s.doFrame = 1, s.solidBottom = 9;
         s.jpgChroma = 3;
       }},
  };
  for (const auto& [pageName, page] : kPages) {
    const std::string input = dir_.File(std::string(pageName) + ".tif");
    ASSERT_TRUE(testing::WriteSampledTiff(input, {page}));
    for (const auto& [name, adjust] : settings) {
      SCOPED_TRACE(std::string(pageName) + ", " + name);
      settings_ = testing::DefaultSettings();
      adjust(settings_);
      // FreeImage brings 16-bit colour to 8-bit grey over the page's range: held whole.
      if (page.bitsPerSample == 16 && page.samplesPerPixel == 3 && settings_.jpgBpp == 8) continue;
      const auto whole = Convert(input, false);
      ASSERT_TRUE(converted_) << state_.failureReason;
      const int wholeDepth = state_.outputDepth;
      const auto banded = Convert(input, true);
      EXPECT_TRUE(converted_) << state_.failureReason;
      EXPECT_EQ(state_.outputDepth, wholeDepth);
      EXPECT_TRUE(whole == banded);
    }
  }
}

// A page of four megapixels and more is converted like the small ones: every stage that
// changes the picture shows in the file written, on the streamed road and on the whole one.
TEST_F(BandPipelineTest, ALargePageGetsEveryStageItAsksFor) {
  // 2048 x 2048 grey, a ramp from black at the left to 127 at the right: mirrored, it is not
  // the same as inverted.
  constexpr int kSide = 2048;
  testing::LibtiffPage page;
  page.width = page.height = kSide;
  page.photometric = PHOTOMETRIC_MINISBLACK;
  page.samplesPerPixel = 1;
  page.rowsPerStrip = 64;
  std::string row(kSide, '\0');
  for (int x = 0; x < kSide; ++x) row[x] = static_cast<char>(x / 16);
  for (int y = 0; y < kSide; ++y) page.pixels += row;
  const std::string input = dir_.File("ramp.tif");
  ASSERT_TRUE(testing::WriteLibtiff(input, {page}));

  // The grey level at column x of the middle row, and the spread of the levels around it.
  struct Probe {
    int x;
    int level;
  };
  const struct {
    const char* name;
    std::function<void(Settings&)> set;
    std::vector<Probe> probes;
    int spreadAt = -1;  // a column where the levels must spread from black to white
  } cases[] = {
      {"frame",
       [](Settings& s) {
         s.doFrame = 1;
         s.solidLeft = 32, s.solidRight = s.solidTop = s.solidBottom = 0;
         s.solidLeftColor = "FFFFFF";
         s.solidOpacity = 255;
       },
       {{8, 255}, {1024, 64}}},
      {"inverted",
       [](Settings& s) { s.doImageColorCorrection = 1, s.imageInvert = 1; },
       {{8, 255}, {2040, 128}}},
      {"threshold",
       [](Settings& s) { s.doImageThreshold = 1, s.imageThreshold = 64; },
       {{700, 0}, {1400, 255}}},
      {"mirrored", [](Settings& s) { s.doImageFlipHorizontal = 1; }, {{8, 127}, {2040, 0}}},
      {"Bayer dither",
       [](Settings& s) { s.doImageDither = 1, s.imageDitherAlgorithm = 1; },
       {},
       1024},
  };
  for (const bool inBands : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inBands ? ", in bands" : ", whole"));
      settings_ = testing::DefaultSettings();
      c.set(settings_);
      const std::string out = dir_.Path() + "out" + std::to_string(runs_++) + "/";
      std::filesystem::create_directory(out);
      state_ = testing::JpegRun(settings_, out, input);
      // Streamed, or held whole: a memory limit of one byte refuses every page held whole.
      state_.streamingMinPixels = inBands ? 1 : 0;
      if (inBands) state_.memoryLimitBytes = 1;
      ASSERT_TRUE(ConvertFile(settings_, state_, testing::DrawingContext()))
          << state_.failureReason;
      const Bitmap written = testing::LoadImage(out + "ramp.jpg");
      ASSERT_TRUE(written);
      for (const Probe& probe : c.probes) {
        EXPECT_NEAR(testing::PixelAt(written, probe.x, kSide / 2).red, probe.level, 6) << probe.x;
      }
      if (c.spreadAt >= 0) {
        int darkest = 255, lightest = 0;
        for (int y = kSide / 2; y < kSide / 2 + 8; ++y) {
          for (int x = c.spreadAt; x < c.spreadAt + 8; ++x) {
            darkest = std::min(darkest, testing::PixelAt(written, x, y).red);
            lightest = std::max(lightest, testing::PixelAt(written, x, y).red);
          }
        }
        EXPECT_LT(darkest, 40);
        EXPECT_GT(lightest, 215);
      }
    }
  }
}

// The stretch of 16-bit grey rises from black at the page's lowest value to white at its highest
// and stays white above it (found by fuzzing: the levels above the highest overflowed a byte).
TEST(GreyStretch, RisesFromBlackToWhiteAndStaysWhite) {
  testing::TempDir dir;
  const std::string path = dir.File("grey16.tif");
  ASSERT_TRUE(testing::WriteSampledTiff(
      path, {{.width = 9, .height = 7, .bitsPerSample = 16, .low = 1000, .high = 3000}}));
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  RowReader rows(tiff, 9, 7);
  auto table = std::make_unique<std::array<uint8_t, 65536>>();
  const bool built = rows.Prepare() && BuildStretch(rows, 9, 7, *table);
  TIFFClose(tiff);
  ASSERT_TRUE(built);
  EXPECT_EQ((*table)[0], 0);
  EXPECT_EQ((*table)[65535], 255);
  EXPECT_TRUE(std::is_sorted(table->begin(), table->end()));
}

// The largest difference of any sample, and the peak signal-to-noise ratio in decibels, between
// two pictures of the same size.
std::pair<int, double> Distance(const Bitmap& a, const Bitmap& b) {
  int largest = 0;
  double squares = 0.0;
  int64_t samples = 0;
  for (int y = 0; y < HeightOf(a); ++y) {
    for (int x = 0; x < WidthOf(a); ++x) {
      const testing::Rgb p = testing::PixelAt(a, x, y);
      const testing::Rgb q = testing::PixelAt(b, x, y);
      for (const int d : {p.red - q.red, p.green - q.green, p.blue - q.blue}) {
        largest = std::max(largest, std::abs(d));
        squares += d * d;
        ++samples;
      }
    }
  }
  const double mean = squares / static_cast<double>(samples);
  return {largest, mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean)};
}

// A whole bitmap handed out in bands.
class BitmapBands : public BandSource {
 public:
  explicit BitmapBands(const Bitmap& image) : image_(image) {}
  uint32_t Width() const override { return static_cast<uint32_t>(WidthOf(image_)); }
  uint32_t Height() const override { return static_cast<uint32_t>(HeightOf(image_)); }
  Bitmap Next(uint32_t rows) override {
    rows = std::min(rows, Height() - next_);
    if (rows == 0) return nullptr;
    Bitmap band = Adopt(FreeImage_Copy(image_.get(), 0, static_cast<int>(next_), WidthOf(image_),
                                       static_cast<int>(next_ + rows)));
    next_ += rows;
    return band;
  }

 private:
  const Bitmap& image_;
  uint32_t next_ = 0;
};

// Every band of `source`, a few rows at a time, stacked into one bitmap.
Bitmap Collect(BandSource& source) {
  Bitmap whole;
  for (uint32_t top = 0; top < source.Height(); top += 7) {
    const Bitmap band = source.Next(7);
    if (!band) return nullptr;
    if (!whole) {
      whole = Adopt(FreeImage_Allocate(static_cast<int>(source.Width()),
                                       static_cast<int>(source.Height()), BppOf(band)));
      if (BppOf(band) == 8) {
        std::copy_n(FreeImage_GetPalette(band.get()), 256, FreeImage_GetPalette(whole.get()));
      }
    }
    FreeImage_Paste(whole.get(), band.get(), 0, static_cast<int>(top), 256);
  }
  return whole;
}

// A photograph-like picture: smooth shading, a few hard edges, and fine detail.
Bitmap MakePicture(int width, int height, int bpp) {
  Bitmap image = Adopt(FreeImage_Allocate(width, height, bpp));
  if (bpp == 8) {
    RGBQUAD* palette = FreeImage_GetPalette(image.get());
    for (int i = 0; i < 256; ++i)
      palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  }
  const int step = bpp / 8;
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(image.get(), y);
    for (int x = 0; x < width; ++x) {
      const double shade = 128 + 90 * std::sin(x / 37.0) * std::cos(y / 23.0);
      const bool edge = (x / 50 + y / 40) % 2 == 0;
      const double detail = 20 * std::sin(x * 1.3 + y * 0.7);
      for (int c = 0; c < step; ++c) {
        const double v = shade + (edge ? 40 : -40) + detail + 15 * c;
        line[step * x + c] = static_cast<BYTE>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return image;
}

TEST(BandResize, StaysCloseToTheWholePictureResize) {
  struct Factor {
    double fraction;
    int largest;  // the bound on any one sample
    double psnr;  // at least
  };
  // Reductions to half and less are filtered all the way; further ones average whole blocks
  // first, which moves the result further from a filter over every pixel.
  const Factor factors[] = {
      {1.5, 12, 40.0}, {0.75, 12, 40.0}, {0.5, 12, 40.0}, {0.25, 40, 30.0}, {0.1, 40, 28.0}};
  for (const int bpp : {8, 24}) {
    const Bitmap picture = MakePicture(640, 430, bpp);
    for (const FREE_IMAGE_FILTER filter : {FILTER_BOX, FILTER_BILINEAR, FILTER_BSPLINE,
                                           FILTER_BICUBIC, FILTER_CATMULLROM, FILTER_LANCZOS3}) {
      for (const Factor& factor : factors) {
        SCOPED_TRACE(std::to_string(bpp) + " bits, filter " + std::to_string(filter) + ", " +
                     std::to_string(factor.fraction));
        const PageSize target{static_cast<int>(640 * factor.fraction),
                              static_cast<int>(430 * factor.fraction)};
        const Bitmap whole =
            Adopt(FreeImage_Rescale(picture.get(), target.width, target.height, filter));
        BitmapBands source(picture);
        ResizedBands resized(source, target, filter);
        const Bitmap banded = Collect(resized);
        ASSERT_TRUE(banded);
        ASSERT_EQ(WidthOf(banded), target.width);
        ASSERT_EQ(HeightOf(banded), target.height);
        const auto [largest, psnr] = Distance(whole, banded);
        EXPECT_LE(largest, factor.largest);
        EXPECT_GE(psnr, factor.psnr);
      }
    }
  }
}

TEST_F(BandPipelineTest, WhatNeedsThePageWholeIsStillDoneWhole) {
  const std::pair<const char*, std::function<void(Settings&)>> cases[] = {
      {"rotation", [](Settings& s) { s.doImageRotation = 1, s.imageRotation = 90; }},
      {"vertical flip", [](Settings& s) { s.doImageFlipVertical = 1; }},
      {"error diffusion", [](Settings& s) { s.doImageDither = 1, s.imageDitherAlgorithm = 0; }},
      {"progressive", [](Settings& s) { s.jpgSaveAs = 3; }},
  };
  const std::string input = dir_.File("page.tif");
  ASSERT_TRUE(testing::WriteSampledTiff(input, {kPages[0].second}));
  for (const auto& [name, adjust] : cases) {
    SCOPED_TRACE(name);
    settings_ = testing::DefaultSettings();
    adjust(settings_);
    EXPECT_TRUE(Convert(input, true).empty());
    EXPECT_NE(state_.failureReason.find("over the limit"), std::string::npos)
        << state_.failureReason;
  }
  // 16-bit grey is stretched over the resized page's own values: resized whole.
  const std::string deep = dir_.File("deep.tif");
  ASSERT_TRUE(testing::WriteSampledTiff(deep, {kPages[4].second}));
  settings_ = testing::DefaultSettings();
  settings_.doImageResize = 1;
  settings_.imageWidth = settings_.imageHeight = 50;
  settings_.imageWidthUnit = settings_.imageHeightUnit = 1;
  EXPECT_TRUE(Convert(deep, true).empty());
}

}  // namespace
}  // namespace pictorix
