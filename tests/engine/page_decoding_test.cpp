// Pages come out as a viewer shows the TIFF: turned as the Orientation tag says, CMYK colours
// through the page's ICC profile, and pages FreeImage cannot decode read with libtiff.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "engine/convert_file.h"
#include "engine/stages/geometry_stages.h"
#include "engine_test_support.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

using testing::ConvertedPages;
using testing::LibtiffPage;
using testing::PixelAt;
using testing::Rgb;

const char* const kPressProfile = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";

int Distance(const Rgb& a, const Rgb& b) {
  return std::max(
      {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// A 3 x 2 picture of six colours, as a viewer shows it.
const Rgb kShown[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                          {{255, 255, 0}, {0, 255, 255}, {255, 0, 255}}};

// Where the shown pixel (X, Y) is stored, for a page stored `width` x `height`.
struct OrientationCase {
  uint16_t orientation;
  bool sideways;  // stored with rows and columns swapped
  int (*storedX)(int x, int y, int width);
  int (*storedY)(int x, int y, int height);
};
const OrientationCase kOrientations[] = {
    {1, false, [](int x, int, int) { return x; }, [](int, int y, int) { return y; }},
    {2, false, [](int x, int, int w) { return w - 1 - x; }, [](int, int y, int) { return y; }},
    {3, false, [](int x, int, int w) { return w - 1 - x; },
     [](int, int y, int h) { return h - 1 - y; }},
    {4, false, [](int x, int, int) { return x; }, [](int, int y, int h) { return h - 1 - y; }},
    {5, true, [](int, int y, int) { return y; }, [](int x, int, int) { return x; }},
    {6, true, [](int, int y, int) { return y; }, [](int x, int, int h) { return h - 1 - x; }},
    {7, true, [](int, int y, int w) { return w - 1 - y; },
     [](int x, int, int h) { return h - 1 - x; }},
    {8, true, [](int, int y, int w) { return w - 1 - y; }, [](int x, int, int) { return x; }},
};

// Horizontal and vertical resolution of a page, in whole dots per inch.
std::pair<long, long> Dpi(const Bitmap& page) {
  return {std::lround(FreeImage_GetDotsPerMeterX(page.get()) * 0.0254),
          std::lround(FreeImage_GetDotsPerMeterY(page.get()) * 0.0254)};
}

TEST(PageOrientation, EveryTagValueShowsThePictureUprightUnlessSwitchedOff) {
  testing::TempDir dir;
  for (const OrientationCase& c : kOrientations) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    LibtiffPage page;
    page.width = c.sideways ? 2 : 3;
    page.height = c.sideways ? 3 : 2;
    page.orientation = c.orientation;
    page.resolutionUnit = RESUNIT_INCH;  // 150 x 75 dpi, as stored
    page.pixels.assign(3 * 6, '\0');
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const int at =
            3 * (c.storedY(x, y, page.height) * page.width + c.storedX(x, y, page.width));
        page.pixels[at] = static_cast<char>(kShown[y][x].red);
        page.pixels[at + 1] = static_cast<char>(kShown[y][x].green);
        page.pixels[at + 2] = static_cast<char>(kShown[y][x].blue);
      }
    }
    const std::string path = dir.File("turned.tif");
    ASSERT_TRUE(testing::WriteLibtiff(path, {page}));

    Settings settings = testing::DefaultSettings();
    std::vector<Bitmap> shown = ConvertedPages(settings, path);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(WidthOf(shown[0]), 3);
    ASSERT_EQ(HeightOf(shown[0]), 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(shown[0], x, y), kShown[y][x]) << x << "," << y;
    }
    // A page scanned sideways had its resolution measured sideways too.
    EXPECT_EQ(Dpi(shown[0]), c.sideways ? std::make_pair(75L, 150L) : std::make_pair(150L, 75L));

    // Switched off, the page keeps the order its rows are stored in.
    settings.tiffOrientation = 0;
    std::vector<Bitmap> stored = ConvertedPages(settings, path);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(WidthOf(stored[0]), static_cast<int>(page.width));
    EXPECT_EQ(Dpi(stored[0]), std::make_pair(150L, 75L));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(PixelAt(stored[0], c.storedX(x, y, page.width), c.storedY(x, y, page.height)),
                  kShown[y][x]);
      }
    }
  }
}

// Pages decoded to 16-bit, float and double samples turn as exactly as 8-bit ones: every
// pixel's bytes land where the tag says. FreeImage's own turn refuses some of these types.
TEST(PageOrientation, TurnsEveryPixelTypeADecoderHandsOn) {
  const struct {
    FREE_IMAGE_TYPE type;
    int bpp;
  } types[] = {{FIT_BITMAP, 8}, {FIT_BITMAP, 24}, {FIT_BITMAP, 32}, {FIT_UINT16, 16},
               {FIT_RGB16, 48}, {FIT_RGBA16, 64}, {FIT_FLOAT, 32},  {FIT_DOUBLE, 64},
               {FIT_RGBF, 96},  {FIT_RGBAF, 128}};
  const Settings settings = testing::DefaultSettings();
  for (const auto& t : types) {
    for (const OrientationCase& c : kOrientations) {
      SCOPED_TRACE("type " + std::to_string(t.type) + " bpp " + std::to_string(t.bpp) +
                   " orientation " + std::to_string(c.orientation));
      const int width = c.sideways ? 2 : 3, height = c.sideways ? 3 : 2;
      const size_t pixelBytes = static_cast<size_t>(t.bpp / 8);
      // Every byte of a stored pixel holds that pixel's number, counted from the top left.
      auto at = [pixelBytes](FIBITMAP* bitmap, int x, int y) {
        return FreeImage_GetScanLine(bitmap,
                                     static_cast<int>(FreeImage_GetHeight(bitmap)) - 1 - y) +
               static_cast<size_t>(x) * pixelBytes;
      };
      Bitmap stored = Adopt(FreeImage_AllocateT(t.type, width, height, t.bpp));
      ASSERT_TRUE(stored);
      if (t.bpp == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(stored.get());
        for (int i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
      }
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
          std::memset(at(stored.get(), x, y), 1 + y * width + x, pixelBytes);
      }
      Bitmap shown = OrientationStage(std::move(stored), settings, c.orientation);
      ASSERT_TRUE(shown);
      ASSERT_EQ(WidthOf(shown), 3);
      ASSERT_EQ(HeightOf(shown), 2);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
          const int expected = 1 + c.storedY(x, y, height) * width + c.storedX(x, y, width);
          const BYTE* bytes = at(shown.get(), x, y);
          for (size_t b = 0; b < pixelBytes; ++b) EXPECT_EQ(bytes[b], expected) << x << "," << y;
        }
      }
    }
  }
}

// A floating-point page is stretched over its own value range, whatever that range: one that
// spans more than a double can hold, and one narrower than the smallest normal double, still
// run from black to white (found by fuzzing: both made the stretch compute not-a-number).
TEST(FloatingPointPages, StretchFromBlackToWhiteOverAnyFiniteRange) {
  const double kLargest = std::numeric_limits<double>::max();
  const double kTiniest = std::numeric_limits<double>::denorm_min();
  const struct {
    const char* name;
    double low, high;
  } ranges[] = {{"plain", 0.0, 1.0},
                {"widest", -kLargest, kLargest},
                {"wider than a double", -1e308, 1e308},
                {"narrowest", 0.0, kTiniest},
                {"narrowest above zero", kTiniest, 2 * kTiniest}};
  testing::TempDir dir;
  for (const auto& range : ranges) {
    SCOPED_TRACE(range.name);
    Bitmap page = Adopt(FreeImage_AllocateT(FIT_DOUBLE, 3, 1, 64));
    ASSERT_TRUE(page);
    auto* samples = reinterpret_cast<double*>(FreeImage_GetScanLine(page.get(), 0));
    samples[0] = range.low;
    samples[1] = std::numeric_limits<double>::quiet_NaN();  // missing data: black
    samples[2] = range.high;
    testing::WriteTiff(dir.File("float.tif"), page);
    const std::vector<Bitmap> pages =
        ConvertedPages(testing::DefaultSettings(), dir.File("float.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(PixelAt(pages[0], 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(PixelAt(pages[0], 1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(PixelAt(pages[0], 2, 0), (Rgb{255, 255, 255}));
  }
}

// Colours well inside a press profile's gamut (skin, foliage, sand, greys), so that the way
// there and back loses little.
const Rgb kPatches[] = {{230, 210, 120}, {128, 128, 128}, {220, 220, 220}, {180, 120, 100},
                        {120, 150, 100}, {200, 180, 140}, {210, 170, 150}, {80, 100, 80}};
constexpr int kPatchCount = 8;

// The patches as an sRGB picture, turned into CMYK through `profile` as a print workflow would.
std::string PatchesInCmyk(const std::vector<uint8_t>& profile) {
  uint8_t rgb[3 * kPatchCount];
  for (int i = 0; i < kPatchCount; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(kPatches[i].red);
    rgb[3 * i + 1] = static_cast<uint8_t>(kPatches[i].green);
    rgb[3 * i + 2] = static_cast<uint8_t>(kPatches[i].blue);
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE cmyk =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHTRANSFORM toCmyk =
      cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC,
                         cmsFLAGS_BLACKPOINTCOMPENSATION);
  std::string pixels(4 * kPatchCount, '\0');
  cmsDoTransform(toCmyk, rgb, pixels.data(), kPatchCount);
  cmsDeleteTransform(toCmyk);
  cmsCloseProfile(cmyk);
  cmsCloseProfile(srgb);
  return pixels;
}

LibtiffPage CmykPage(const std::string& pixels, std::vector<uint8_t> profile) {
  LibtiffPage page;
  page.width = 4;
  page.height = 2;
  page.photometric = PHOTOMETRIC_SEPARATED;
  page.samplesPerPixel = 4;
  page.pixels = pixels;
  page.iccProfile = std::move(profile);
  return page;
}

TEST(PageColours, CmykThroughItsProfileComesCloseToTheOriginalAndCarriesNoCmykProfile) {
  const std::string bytes = testing::ReadBytes(kPressProfile);
  ASSERT_FALSE(bytes.empty()) << kPressProfile << " is missing: scripts/deps.sh installs it";
  const std::vector<uint8_t> profile(bytes.begin(), bytes.end());
  const std::string cmyk = PatchesInCmyk(profile);

  testing::TempDir dir;
  const std::string path = dir.File("print.tif");
  ASSERT_TRUE(testing::WriteLibtiff(path, {CmykPage(cmyk, profile)}));
  std::vector<Bitmap> pages = ConvertedPages(testing::DefaultSettings(), path);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_TRUE(pages[0]);
  int farthestPlain = 0;
  for (int i = 0; i < kPatchCount; ++i) {
    EXPECT_LE(Distance(PixelAt(pages[0], i % 4, i / 4), kPatches[i]), 6) << "patch " << i;
    // Without the profile the same inks come out far off: the fixture tells the two apart.
    const auto ink = [&](int c) { return static_cast<uint8_t>(cmyk[4 * i + c]) / 255.0; };
    const auto plain = [&](int c) {
      return static_cast<int>(std::lround(255 * (1 - ink(c)) * (1 - ink(3))));
    };
    farthestPlain = std::max(farthestPlain, Distance({plain(0), plain(1), plain(2)}, kPatches[i]));
  }
  EXPECT_GT(farthestPlain, 30);
  EXPECT_EQ(FreeImage_GetICCProfile(pages[0].get())->size, 0);

  // And the JPEG file carries no CMYK profile either.
  Settings settings = testing::DefaultSettings();
  RunState state = testing::JpegRun(settings, dir.Path(), path);
  ASSERT_TRUE(ConvertFile(settings, state, ConversionContext{}));
  Bitmap written = testing::LoadImage(dir.File("print.jpg"));
  ASSERT_TRUE(written);
  EXPECT_EQ(FreeImage_GetICCProfile(written.get())->size, 0);
}

TEST(PageColours, CmykWithoutProfileKeepsFreeImagesConversion) {
  const std::string bytes = testing::ReadBytes(kPressProfile);
  const std::vector<uint8_t> profile(bytes.begin(), bytes.end());
  testing::TempDir dir;
  const std::string path = dir.File("plain.tif");
  ASSERT_TRUE(testing::WriteLibtiff(path, {CmykPage(PatchesInCmyk(profile), {})}));
  std::vector<Bitmap> pages = ConvertedPages(testing::DefaultSettings(), path);
  ASSERT_EQ(pages.size(), 1u);
  Bitmap freeImage = testing::LoadImage(path);
  ASSERT_TRUE(freeImage);
  for (int i = 0; i < kPatchCount; ++i) {
    EXPECT_EQ(PixelAt(pages[0], i % 4, i / 4), PixelAt(freeImage, i % 4, i / 4)) << "patch " << i;
  }
}

TEST(SecondDecoder, ReadsWhatFreeImageCannotAndFailsCleanlyOnTheRest) {
  testing::TempDir dir;
  // 2-bit grey (FreeImage reads none): four levels, white first.
  LibtiffPage twoBit;
  twoBit.width = 4;
  twoBit.height = 1;
  twoBit.photometric = PHOTOMETRIC_MINISBLACK;
  twoBit.samplesPerPixel = 1;
  twoBit.bitsPerSample = 2;
  twoBit.pixels = std::string(1, static_cast<char>(0b11100100));
  // 16-bit RGB with an unassociated alpha and a spot channel: colours kept, the rest dropped.
  LibtiffPage extra;
  extra.width = 2;
  extra.height = 1;
  extra.samplesPerPixel = 5;
  extra.bitsPerSample = 16;
  extra.extraSamples = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED};
  const uint16_t samples[10] = {65535, 32768, 0, 0, 12345, 0, 0, 65535, 65535, 999};
  extra.pixels.assign(reinterpret_cast<const char*>(samples), sizeof samples);
  ASSERT_TRUE(testing::WriteLibtiff(dir.File("odd.tif"), {twoBit, extra}));

  std::string failure;
  std::vector<Bitmap> pages =
      ConvertedPages(testing::DefaultSettings(), dir.File("odd.tif"), &failure);
  EXPECT_EQ(failure, "");
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_TRUE(pages[0] && pages[1]);
  for (int x = 0; x < 4; ++x) {
    const int level = 255 * (3 - x) / 3;
    EXPECT_EQ(PixelAt(pages[0], x, 0), (Rgb{level, level, level})) << x;
  }
  EXPECT_EQ(PixelAt(pages[1], 0, 0), (Rgb{255, 128, 0}));
  EXPECT_EQ(PixelAt(pages[1], 1, 0), (Rgb{0, 0, 255}));

  // 24-bit integer samples: no decoder reads them, the page fails with why.
  LibtiffPage wide = twoBit;
  wide.bitsPerSample = 24;
  wide.pixels.assign(3 * 4, '\x10');
  ASSERT_TRUE(testing::WriteLibtiff(dir.File("wide.tif"), {wide}));
  pages = ConvertedPages(testing::DefaultSettings(), dir.File("wide.tif"), &failure);
  EXPECT_EQ(failure, "cannot decode 24-bit samples on page 1");

  // A page only libtiff reads, with a broken code stream: unreadable data, nothing saved.
  testing::RawTiffPage garbled{64, 64, 5, std::string(40, '\xFF'), {}, 2};
  testing::WriteBytes(dir.File("garbled.tif"), testing::BuildRawTiff({garbled}));
  pages = ConvertedPages(testing::DefaultSettings(), dir.File("garbled.tif"), &failure);
  EXPECT_TRUE(pages.empty());
  EXPECT_EQ(failure, "unreadable data on page 1");
}

// Codes packed most significant bit first, `bits` each, rows starting on a byte.
std::string PackCodes(const std::vector<uint32_t>& codes, int bits) {
  std::string packed((codes.size() * bits + 7) / 8, '\0');
  for (size_t i = 0; i < codes.size(); ++i) {
    for (int b = 0; b < bits; ++b) {
      if ((codes[i] >> (bits - 1 - b) & 1) == 0) continue;
      const size_t bit = i * bits + b;
      packed[bit / 8] = static_cast<char>(packed[bit / 8] | 0x80 >> bit % 8);
    }
  }
  return packed;
}

// Pages the second decoder reads sample by sample (an extra channel keeps libtiff's own RGBA
// reader away) span the whole 8-bit range whatever their sample size: the largest code is white
// exactly, and each code in between keeps its place.
TEST(SecondDecoder, EverySampleSizeSpansBlackToWhiteExactly) {
  testing::TempDir dir;
  const struct {
    uint16_t bits;
    uint16_t photometric;
    std::vector<uint32_t> codes;  // grey codes of a one-row page
    std::vector<int> levels;      // what each becomes
  } cases[] = {
      {2, PHOTOMETRIC_MINISBLACK, {0, 1, 2, 3}, {0, 85, 170, 255}},
      {4, PHOTOMETRIC_MINISBLACK, {0, 1, 7, 15}, {0, 17, 119, 255}},
      {4, PHOTOMETRIC_MINISWHITE, {0, 5, 15}, {255, 170, 0}},
      {8, PHOTOMETRIC_MINISBLACK, {0, 1, 128, 254, 255}, {0, 1, 128, 254, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, photometric " + std::to_string(c.photometric));
    LibtiffPage page;
    page.width = static_cast<uint32_t>(c.codes.size());
    page.height = 1;
    page.photometric = c.photometric;
    page.samplesPerPixel = 2;
    page.bitsPerSample = c.bits;
    page.extraSamples = {EXTRASAMPLE_UNSPECIFIED};
    std::vector<uint32_t> samples;
    for (const uint32_t code : c.codes) samples.insert(samples.end(), {code, 0});
    page.pixels = PackCodes(samples, c.bits);
    const std::string path = dir.File("levels.tif");
    ASSERT_TRUE(testing::WriteLibtiff(path, {page}));
    std::string failure;
    const std::vector<Bitmap> pages = ConvertedPages(testing::DefaultSettings(), path, &failure);
    ASSERT_EQ(pages.size(), 1u) << failure;
    ASSERT_TRUE(pages[0]) << failure;
    for (size_t x = 0; x < c.levels.size(); ++x) {
      const int level = c.levels[x];
      EXPECT_EQ(PixelAt(pages[0], static_cast<int>(x), 0), (Rgb{level, level, level})) << x;
    }
  }
}

// A YCbCr page in separate planes, its chroma at half the resolution both ways (FreeImage reads
// none of these): every 2 x 2 block keeps its own colour, not only its brightness.
TEST(SecondDecoder, SubsampledYCbCrPlanesKeepEachBlocksColour) {
  const Rgb blocks[2][2] = {{{255, 0, 0}, {0, 0, 255}}, {{0, 160, 0}, {250, 220, 40}}};
  const auto clampCode = [](double v) {
    return static_cast<char>(std::lround(std::clamp(v, 0.0, 255.0)));
  };
  std::string luma(16, '\0'), blueDiff(4, '\0'), redDiff(4, '\0');
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 2; ++bx) {
      const Rgb& c = blocks[by][bx];
      const double y = 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
      blueDiff[by * 2 + bx] = clampCode(128 + (c.blue - y) / 1.772);
      redDiff[by * 2 + bx] = clampCode(128 + (c.red - y) / 1.402);
      for (int r = 0; r < 2; ++r) {
        for (int x = 0; x < 2; ++x) luma[(2 * by + r) * 4 + 2 * bx + x] = clampCode(y);
      }
    }
  }
  testing::TempDir dir;
  const std::string path = dir.File("planes.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  float reference[6] = {0, 255, 128, 255, 128, 255};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
  TIFFSetField(tiff, TIFFTAG_REFERENCEBLACKWHITE, reference);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
  bool written = TIFFWriteRawStrip(tiff, 0, luma.data(), 16) == 16 &&
                 TIFFWriteRawStrip(tiff, 1, blueDiff.data(), 4) == 4 &&
                 TIFFWriteRawStrip(tiff, 2, redDiff.data(), 4) == 4;
  written = TIFFWriteDirectory(tiff) && written;
  TIFFClose(tiff);
  ASSERT_TRUE(written);

  std::string failure;
  const std::vector<Bitmap> pages = ConvertedPages(testing::DefaultSettings(), path, &failure);
  ASSERT_EQ(pages.size(), 1u) << failure;
  ASSERT_TRUE(pages[0]) << failure;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_LE(Distance(PixelAt(pages[0], x, y), blocks[y / 2][x / 2]), 3) << x << "," << y;
    }
  }
}

// Sets a SHORT entry of the first directory of a little-endian classic TIFF, as a fuzzer would.
void PatchShortTag(std::string& file, uint16_t tag, uint16_t value) {
  const auto read = [&](size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(file[at + i]);
    return v;
  };
  const size_t directory = read(4, 4);
  for (uint32_t i = 0, count = read(directory, 2); i < count; ++i) {
    const size_t entry = directory + 2 + 12 * i;
    if (read(entry, 2) != tag) continue;
    file[entry + 8] = static_cast<char>(value & 0xFF);
    file[entry + 9] = static_cast<char>(value >> 8);
    return;
  }
  ADD_FAILURE() << "no tag " << tag;
}

TEST(SecondDecoder, SampleCountsThatDoNotFitTheColourModelNeverReachFreeImage) {
  testing::TempDir dir;
  // Found by fuzzing: each of these made FreeImage write past its buffer or abort.
  LibtiffPage rgbWithTwo;  // tiled RGB with two samples: not enough for the colours
  rgbWithTwo.width = 40;
  rgbWithTwo.height = 20;
  rgbWithTwo.samplesPerPixel = 2;
  rgbWithTwo.tileSide = 16;
  ASSERT_TRUE(testing::WriteLibtiff(dir.File("rgb2.tif"), {rgbWithTwo}));
  std::string failure;
  EXPECT_TRUE(ConvertedPages(testing::DefaultSettings(), dir.File("rgb2.tif"), &failure).empty());
  EXPECT_EQ(failure, "cannot decode 2 samples per pixel on page 1");

  // 8-bit grey, LZW, eight samples: the first is the grey, the others are dropped.
  LibtiffPage greyWithEight;
  greyWithEight.width = 3;
  greyWithEight.height = 2;
  greyWithEight.photometric = PHOTOMETRIC_MINISBLACK;
  greyWithEight.samplesPerPixel = 8;
  greyWithEight.compression = COMPRESSION_LZW;
  for (int pixel = 0; pixel < 6; ++pixel) {
    greyWithEight.pixels += static_cast<char>(40 * pixel);
    greyWithEight.pixels += std::string(7, '\xEE');
  }
  ASSERT_TRUE(testing::WriteLibtiff(dir.File("grey8.tif"), {greyWithEight}));
  std::vector<Bitmap> pages =
      ConvertedPages(testing::DefaultSettings(), dir.File("grey8.tif"), &failure);
  EXPECT_EQ(failure, "");
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_TRUE(pages[0]);
  EXPECT_EQ(PixelAt(pages[0], 2, 1), (Rgb{200, 200, 200}));

  // A G4 page whose directory claims thirty samples per pixel.
  LibtiffPage fax;
  fax.width = 64;
  fax.height = 8;
  fax.photometric = PHOTOMETRIC_MINISWHITE;
  fax.samplesPerPixel = 1;
  fax.bitsPerSample = 1;
  fax.compression = COMPRESSION_CCITTFAX4;
  fax.pixels.assign(8 * 8, '\x0F');
  ASSERT_TRUE(testing::WriteLibtiff(dir.File("fax.tif"), {fax}));
  std::string bytes = testing::ReadBytes(dir.File("fax.tif"));
  PatchShortTag(bytes, TIFFTAG_SAMPLESPERPIXEL, 30);
  testing::WriteBytes(dir.File("fax30.tif"), bytes);
  pages = ConvertedPages(testing::DefaultSettings(), dir.File("fax30.tif"), &failure);
  EXPECT_TRUE(pages.empty());
  EXPECT_EQ(failure, "cannot decode 30 samples per pixel on page 1");

  // Every colour model with sample counts and sizes it was and was not made for, in strips and
  // in tiles: each page converts or fails with a reason; none may take the process down (the
  // sanitizer build checks the memory each decoder touches).
  for (const uint16_t photometric :
       {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_RGB, PHOTOMETRIC_PALETTE, PHOTOMETRIC_SEPARATED,
        PHOTOMETRIC_YCBCR, PHOTOMETRIC_CIELAB}) {
    for (const uint16_t samples : {1, 2, 3, 4, 5, 8}) {
      for (const uint16_t bits : {1, 4, 8, 16}) {
        for (const uint32_t tileSide : {0u, 16u}) {
          LibtiffPage page;
          page.width = 37;
          page.height = 21;
          page.photometric = photometric;
          page.samplesPerPixel = samples;
          page.bitsPerSample = bits;
          page.tileSide = tileSide;
          page.pixels.assign((37 * samples * bits + 7) / 8 * 21, '\x5A');
          const std::string path = dir.File("layout.tif");
          if (!testing::WriteLibtiff(path, {page})) continue;
          pages = ConvertedPages(testing::DefaultSettings(), path, &failure);
          const bool converted = pages.size() == 1 && pages[0] != nullptr;
          EXPECT_TRUE(converted || !failure.empty())
              << photometric << " " << samples << " x " << bits << " bits, tiles " << tileSide;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pictorix
