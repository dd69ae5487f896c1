// Huge pages streamed strip by strip must give the very bytes the whole-picture path writes. The
// tests lower the streaming size to a few pixels and set a memory limit of one byte: the
// whole-picture path refuses every page under it, so a page written under it was streamed.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>

#include "engine/convert_file.h"
#include "engine/encode/output_file.h"
#include "engine_test_support.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

using testing::FileNames;
using testing::ReadBytes;
using testing::SampledTiffPage;
using testing::TempDir;

enum class Path { Whole, Streamed };

// Each Convert writes into a new numbered subfolder of one temporary folder, so several
// conversions of one input in a test never mix their outputs. It leaves the state and result of
// the latest run in state_ and converted_, while settings_ carries over from call to call until a
// test resets it.
class StreamingTest : public ::testing::Test {
 protected:
  StreamingTest() { settings_ = testing::DefaultSettings(); }

  // Converts `input` into a fresh folder; returns the folder.
  std::string Convert(const std::string& input, Path path, int64_t threshold = 1) {
    // runs_ gives out0/, out1/, …, so Contents of a returned folder lists only that run's files.
    const std::string out = dir_.Path() + "out" + std::to_string(runs_++) + "/";
    std::filesystem::create_directory(out);
    // state_ is rebuilt from JpegRun on every call, so only the streaming fields set below differ
    // between the two paths.
    state_ = testing::JpegRun(settings_, out, input);
    // A page of at least `threshold` pixels is streamed. The one-byte limit makes the
    // whole-picture path fail any page it holds, so a successful streamed run proves the page was
    // streamed. With the default threshold of 1, every page qualifies.
    if (path == Path::Streamed) {
      state_.streamingMinPixels = threshold;
      state_.memoryLimitBytes = 1;
    } else {
      // Threshold 0 with the memory limit JpegRun chose is what the tests use as the reference
      // whole-picture run.
      state_.streamingMinPixels = 0;
    }
    // The outcome is kept in converted_, and the reason for a failure stays in
    // state_.failureReason for the assertions.
    converted_ = ConvertFile(settings_, state_, context_);
    return out;
  }

  // Every file of `folder` with its bytes.
  static std::map<std::string, std::string> Contents(const std::string& folder) {
    // Keyed and ordered by file name, so comparing two of these maps checks names and bytes
    // together.
    std::map<std::string, std::string> files;
    for (const std::string& name : FileNames(folder)) files[name] = ReadBytes(folder + name);
    return files;
  }

  TempDir dir_;
  Settings settings_;
  RunState state_;
  ConversionContext context_;
  bool converted_ = false;
  int runs_ = 0;
};

// The trailing ints are set positionally after `page`. For example, {…, 0, 0, 95, 24} keeps
// chroma, save-as and quality at their defaults and asks for 24 bits.
struct SameBytesCase {
  const char* name;
  SampledTiffPage page;
  int chroma = 0;  // "JPG Chroma"
  int saveAs = 0;  // "JPG Save As"
  int quality = 95;
  int bpp = 0;  // "JPG BPP"
};

TEST_F(StreamingTest, WritesTheBytesOfTheWholePicturePath) {
  constexpr uint16_t kRgb = PHOTOMETRIC_RGB;
  constexpr uint16_t kWhite = PHOTOMETRIC_MINISWHITE;
  // The ICC profile of 140000 bytes cannot fit one JPEG APP segment, whose length field stops
  // below 65536, so it is split over at least three markers. rowsPerStrip 37 equals the default
  // page height, so that page is a single strip.
  const SameBytesCase cases[] = {
      {"grey 8", {}},
      {"grey 8 min-is-white, ICC, inches",
       {.photometric = kWhite, .iccBytes = 300, .resolutionUnit = RESUNIT_INCH}},
      {"grey 8 tiles, deflate", {.compression = COMPRESSION_ADOBE_DEFLATE, .tileSide = 16}},
      {"grey 8 as 24 bits, ICC", {.iccBytes = 300}, 0, 0, 95, 24},
      {"grey 8 with a description", {.description = "scanned on a flatbed"}},
      {"bilevel, centimetres", {.bitsPerSample = 1, .resolutionUnit = RESUNIT_CENTIMETER}},
      {"bilevel min-is-white G4, ICC",
       {.bitsPerSample = 1,
        .photometric = kWhite,
        .compression = COMPRESSION_CCITTFAX4,
        .iccBytes = 300}},
      {"bilevel tiles", {.bitsPerSample = 1, .tileSide = 16}},
      {"grey 16 LZW",
       {.bitsPerSample = 16, .compression = COMPRESSION_LZW, .low = 1000, .high = 50000}},
      {"grey 16 low values, ICC", {.bitsPerSample = 16, .iccBytes = 300, .low = 3, .high = 200}},
      {"grey 16 flat", {.bitsPerSample = 16, .low = 700, .high = 700}},
      {"grey 16 as 8 bits", {.bitsPerSample = 16, .low = 0, .high = 65535}, 0, 0, 95, 8},
      {"RGB, ICC over several markers, no unit",
       {.samplesPerPixel = 3,
        .photometric = kRgb,
        .iccBytes = 140000,
        .resolutionUnit = RESUNIT_NONE}},
      {"RGB tiles, LZW",
       {.samplesPerPixel = 3, .photometric = kRgb, .compression = COMPRESSION_LZW, .tileSide = 32}},
      {"RGB one strip", {.samplesPerPixel = 3, .photometric = kRgb, .rowsPerStrip = 37}},
      {"RGB 4:2:0", {.samplesPerPixel = 3, .photometric = kRgb}, 2},
      {"RGB 4:2:2 quality 40", {.samplesPerPixel = 3, .photometric = kRgb}, 1, 0, 40},
      {"RGB 4:1:1", {.samplesPerPixel = 3, .photometric = kRgb}, 3},
      {"RGB baseline", {.samplesPerPixel = 3, .photometric = kRgb, .iccBytes = 300}, 0, 1},
      {"RGBA unassociated, ICC",
       {.samplesPerPixel = 4,
        .photometric = kRgb,
        .extraSample = EXTRASAMPLE_UNASSALPHA,
        .iccBytes = 300}},
      {"RGBA associated tiles",
       {.samplesPerPixel = 4,
        .photometric = kRgb,
        .extraSample = EXTRASAMPLE_ASSOCALPHA,
        .tileSide = 16}},
      {"RGB 16",
       {.samplesPerPixel = 3, .bitsPerSample = 16, .photometric = kRgb, .low = 0, .high = 65535}},
      {"RGBA 16",
       {.samplesPerPixel = 4,
        .bitsPerSample = 16,
        .photometric = kRgb,
        .extraSample = EXTRASAMPLE_UNASSALPHA,
        .low = 0,
        .high = 65535}},
  };
  // Every case sets all four JPEG fields, so no case inherits another's settings.
  for (const SameBytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.jpgChroma = c.chroma;
    settings_.jpgSaveAs = c.saveAs;
    settings_.jpgQuality = c.quality;
    settings_.jpgBpp = c.bpp;
    const std::string input = dir_.File(std::string(c.name) + ".tif");
    // Two identical pages, so each path writes two files, which the size check expects.
    ASSERT_TRUE(testing::WriteSampledTiff(input, {c.page, c.page}));

    const auto whole = Contents(Convert(input, Path::Whole));
    ASSERT_TRUE(converted_) << state_.failureReason;
    // Saved before the streamed run replaces state_.
    const int wholeDepth = state_.outputDepth;
    const auto streamed = Contents(Convert(input, Path::Streamed));
    EXPECT_TRUE(converted_) << state_.failureReason;
    EXPECT_EQ(state_.outputDepth, wholeDepth);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_TRUE(whole == streamed);
  }
}

TEST_F(StreamingTest, StreamsFromTheThresholdUp) {
  const std::string input = dir_.File("page.tif");
  ASSERT_TRUE(testing::WriteSampledTiff(input, {SampledTiffPage{}}));
  // SampledTiffPage{} is 61 x 37, so the page holds 2257 pixels.
  const int64_t pixels = 61 * 37;
  // A threshold equal to the page's pixel count still streams, so the comparison is inclusive.
  const auto atThreshold = Contents(Convert(input, Path::Streamed, pixels));
  EXPECT_TRUE(converted_) << state_.failureReason;
  EXPECT_EQ(atThreshold, Contents(Convert(input, Path::Whole)));
  // One pixel short of it, the page is held whole and the memory limit applies.
  const auto below = Contents(Convert(input, Path::Streamed, pixels + 1));
  EXPECT_FALSE(converted_);
  EXPECT_TRUE(below.empty());
  EXPECT_NE(state_.failureReason.find("over the limit"), std::string::npos) << state_.failureReason;
}

// Each case is converted under the streamed setup. A failure with "over the limit" shows the page
// was handed to the whole-picture path rather than streamed.
TEST_F(StreamingTest, LeavesToTheWholePicturePathWhatItCannotReproduce) {
  struct Case {
    const char* name;
    SampledTiffPage page;
    // Captureless lambdas convert to this plain function pointer.
    void (*adjust)(Settings&);
  };
  const auto none = [](Settings&) {};
  const Case cases[] = {
      {"flip", {}, [](Settings& s) { s.doImageFlipVertical = 1; }},
      {"rotation", {}, [](Settings& s) { s.doImageRotation = 1, s.imageRotation = 90; }},
      {"progressive", {}, [](Settings& s) { s.jpgSaveAs = 3; }},
      {"optimised", {}, [](Settings& s) { s.jpgSaveAs = 2; }},
      {"grey with alpha", {.samplesPerPixel = 2, .extraSample = EXTRASAMPLE_UNASSALPHA}, none},
      {"16-bit min-is-white", {.bitsPerSample = 16, .photometric = PHOTOMETRIC_MINISWHITE}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, so one case's adjustment does not leak into the next.
    settings_ = testing::DefaultSettings();
    c.adjust(settings_);
    const std::string input = dir_.File(std::string(c.name) + ".tif");
    ASSERT_TRUE(testing::WriteSampledTiff(input, {c.page}));
    Convert(input, Path::Streamed);
    EXPECT_FALSE(converted_);
    EXPECT_NE(state_.failureReason.find("over the limit"), std::string::npos)
        << state_.failureReason;
  }
}

// Overwrites part of strip `strip` of page `page` of a deflate-compressed file.
void DamageStrip(const std::string& path, int page, uint32_t strip, bool secondHalf) {
  // libtiff is used only to find the strip's offset and byte count. The file is closed before it
  // is patched as raw bytes.
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  // `page` is a zero-based directory index.
  ASSERT_TRUE(TIFFSetDirectory(tiff, static_cast<tdir_t>(page)));
  const uint64_t offset = TIFFGetStrileOffset(tiff, strip);
  const uint64_t length = TIFFGetStrileByteCount(tiff, strip);
  TIFFClose(tiff);
  // For a strip of 101 bytes, secondHalf writes 51 zero bytes from byte 50 to the end. Otherwise
  // all 101 bytes become 0x5A.
  const std::string junk(secondHalf ? length - length / 2 : length, secondHalf ? '\0' : '\x5A');
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  // The write starts at the strip, or at its middle when secondHalf is set.
  std::fseek(file, static_cast<long>(offset + (secondHalf ? length / 2 : 0)), SEEK_SET);
  std::fwrite(junk.data(), 1, junk.size(), file);
  std::fclose(file);
}

// All four combinations of junk or truncation, with and without band stages, must fail in the same
// way on both paths.
TEST_F(StreamingTest, APageWithBadStripsFailsAloneAndLeavesNothing) {
  // Plain, and through stages on bands (a resize holds a window of rows when the damage shows).
  for (const bool staged : {false, true})
    for (const bool secondHalf : {false, true}) {
      SCOPED_TRACE(std::string(secondHalf ? "strip cut short" : "strip of junk") +
                   (staged ? ", resized and inverted" : ""));
      // Fresh settings each round, so the staged options do not stay on for the plain rounds.
      settings_ = testing::DefaultSettings();
      if (staged) {
        settings_.doImageResize = 1;
        settings_.imageWidth = settings_.imageHeight = 40;
        settings_.imageWidthUnit = settings_.imageHeightUnit = 1;
        settings_.doImageColorCorrection = 1;
        settings_.imageInvert = 1;
      }
      // With 4 rows per strip, the 37-row page has 10 strips. Strip 5 holds rows 20 to 23.
      SampledTiffPage page{.compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 4};
      const std::string input = dir_.File(secondHalf ? "cut.tif" : "junk.tif");
      ASSERT_TRUE(testing::WriteSampledTiff(input, {page, page, page}));
      // Half-way down the second page: its first strips are encoded when the damage shows.
      DamageStrip(input, 1, 5, secondHalf);

      // The damaged page fails the conversion as a whole, yet the other pages are still written.
      const std::string wholeOut = Convert(input, Path::Whole);
      EXPECT_FALSE(converted_);
      const std::string wholeReason = state_.failureReason;
      const std::string streamedOut = Convert(input, Path::Streamed);
      EXPECT_FALSE(converted_);
      // Both paths must report the same reason, and it names the page counted from 1.
      EXPECT_EQ(state_.failureReason, wholeReason);
      EXPECT_EQ(state_.failureReason, "unreadable data on page 2");
      // The pages on either side are written; nothing else is there, no temporary either.
      const std::string stem = secondHalf ? "cut" : "junk";
      EXPECT_EQ(FileNames(streamedOut),
                (std::vector<std::string>{stem + "[1].jpg", stem + "[3].jpg"}));
      // The surviving pages are compared byte for byte only in the plain rounds.
      if (!staged) {
        EXPECT_EQ(Contents(streamedOut), Contents(wholeOut));
      }
    }
}

}  // namespace
}  // namespace pictorix
