// Large streamed pages are encoded in stretches of rows on several threads. The file must not
// depend on the number of threads, must read as the one-pass file's picture in every decoder at
// hand, and smaller pages keep the one-pass bytes. The tests lower the size from which pages are
// cut into stretches to a pixel, so that small pages span several stretches.
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/convert_file.h"
#include "engine_test_support.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

using testing::FileNames;
using testing::ReadBytes;
using testing::SampledTiffPage;
using testing::TempDir;

class StretchedEncodeTest : public ::testing::Test {
 protected:
  StretchedEncodeTest() { settings_ = testing::DefaultSettings(); }

  // The bytes of the one output of `input`, streamed; encoded in stretches on `threads` threads
  // from `minPixels` up (0: one pass). Empty when nothing was written.
  std::string Convert(const std::string& input, int threads, int64_t minPixels = 1) {
    const std::string out = dir_.Path() + "out" + std::to_string(runs_++) + "/";
    std::filesystem::create_directory(out);
    RunState state = testing::JpegRun(settings_, out, input);
    state.streamingMinPixels = 1;
    state.memoryLimitBytes = 1;  // refuses the whole-picture path: what is written was streamed
    state.stretchedEncodeMinPixels = minPixels;
    state.encodeThreads = threads;
    state.stretchBytes = 1;  // 8 rows of blocks per stretch
    converted_ = ConvertFile(settings_, state, context_);
    reason_ = state.failureReason;
    const std::vector<std::string> names = FileNames(out);
    return names.size() == 1 ? ReadBytes(out + names[0]) : std::string();
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    testing::WriteBytes(path, bytes);
    return path;
  }

  TempDir dir_;
  Settings settings_;
  ConversionContext context_;
  bool converted_ = false;
  std::string reason_;
  int runs_ = 0;
};

// The picture of a JPEG file as FreeImage decodes it, row by row.
std::string DecodedPixels(const std::string& jpeg) {
  FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(jpeg.data())),
                                          static_cast<DWORD>(jpeg.size()));
  FIBITMAP* image = FreeImage_LoadFromMemory(FIF_JPEG, memory, JPEG_ACCURATE);
  FreeImage_CloseMemory(memory);
  if (image == nullptr) return {};
  std::string pixels;
  const unsigned rowBytes = FreeImage_GetLine(image);
  for (unsigned y = 0; y < FreeImage_GetHeight(image); ++y) {
    pixels.append(reinterpret_cast<const char*>(FreeImage_GetScanLine(image, static_cast<int>(y))),
                  rowBytes);
  }
  FreeImage_Unload(image);
  return pixels;
}

// What djpeg decodes `path` to; empty when it reports any problem, warnings included.
std::string Djpeg(const std::string& path) {
  const std::string out = path + ".pnm";
  const std::string command = "djpeg -outfile '" + out + "' '" + path + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return ReadBytes(out);
}

bool HaveDjpeg() { return std::system("command -v djpeg >/dev/null 2>&1") == 0; }

struct PageCase {
  const char* name;
  uint32_t width;
  uint32_t height;
  uint16_t samples;
  int chroma;             // "JPG Chroma": 0 4:4:4, 1 4:2:2, 2 4:2:0, 3 4:1:1
  bool inverted = false;  // through the stages that run on bands
};

TEST_F(StretchedEncodeTest, SameBytesOnAnyThreadsAndThePictureOfTheOnePassFile) {
  // A stretch is 8 rows of blocks on pages this narrow: 64 rows, 128 with 4:2:0.
  const PageCase cases[] = {
      {"grey, one row of blocks", 13, 8, 1, 0},
      {"grey, one stretch exactly", 61, 64, 1, 0},
      {"grey, a stretch and one row", 61, 65, 1, 0},
      {"grey, partial last stretch", 40, 203, 1, 0},
      {"RGB 4:4:4, width not a multiple of 8", 33, 129, 3, 0},
      {"RGB 4:2:2, width 17", 17, 200, 3, 1},
      {"RGB 4:2:0, partial last band and block row", 61, 300, 3, 2},
      {"RGB 4:2:0, a stretch exactly", 48, 256, 3, 2},
      {"RGB 4:1:1, width 45", 45, 150, 3, 3},
      {"RGB 4:2:0 inverted on bands", 61, 300, 3, 2, true},
      {"grey inverted on bands", 40, 203, 1, 0, true},
  };
  const bool djpeg = HaveDjpeg();
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.jpgChroma = c.chroma;
    settings_.doImageColorCorrection = c.inverted ? 1 : 0;
    settings_.imageInvert = c.inverted ? 1 : 0;
    SampledTiffPage page{.width = c.width, .height = c.height, .samplesPerPixel = c.samples};
    if (c.samples == 3) page.photometric = PHOTOMETRIC_RGB;
    const std::string input = dir_.File(std::string(c.name) + ".tif");
    ASSERT_TRUE(testing::WriteSampledTiff(input, {page}));

    const std::string onePass = Convert(input, 1, 0);
    ASSERT_TRUE(converted_) << reason_;
    const std::string single = Convert(input, 1);
    ASSERT_TRUE(converted_) << reason_;
    // Restart markers are defined: the page was cut.
    EXPECT_NE(single.find("\xFF\xDD"), std::string::npos);
    for (const int threads : {2, 3}) {
      EXPECT_EQ(Convert(input, threads), single) << threads << " threads";
      EXPECT_TRUE(converted_) << reason_;
    }
    const std::string picture = DecodedPixels(onePass);
    ASSERT_FALSE(picture.empty());
    EXPECT_TRUE(DecodedPixels(single) == picture);
    if (djpeg) {
      const std::string reference = Djpeg(Write("one-pass.jpg", onePass));
      ASSERT_FALSE(reference.empty());
      EXPECT_TRUE(Djpeg(Write("stretched.jpg", single)) == reference);
    }
  }
  if (!djpeg) GTEST_SKIP() << "djpeg is not installed; FreeImage's reader alone was compared";
}

TEST_F(StretchedEncodeTest, PagesBelowTheSizeKeepTheOnePassBytes) {
  const std::string input = dir_.File("page.tif");
  ASSERT_TRUE(testing::WriteSampledTiff(input, {SampledTiffPage{.height = 150}}));
  const int64_t pixels = 61 * 150;
  const std::string onePass = Convert(input, 3, 0);
  EXPECT_EQ(Convert(input, 3, pixels + 1), onePass);
  EXPECT_NE(Convert(input, 3, pixels), onePass);
  EXPECT_TRUE(converted_) << reason_;
}

// Overwrites strip `strip` of the first page with junk.
void DamageStrip(const std::string& path, uint32_t strip) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  const uint64_t offset = TIFFGetStrileOffset(tiff, strip);
  const uint64_t length = TIFFGetStrileByteCount(tiff, strip);
  TIFFClose(tiff);
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  std::fseek(file, static_cast<long>(offset), SEEK_SET);
  const std::string junk(length, '\x5A');
  std::fwrite(junk.data(), 1, junk.size(), file);
  std::fclose(file);
}

TEST_F(StretchedEncodeTest, APageBrokenHalfWayFailsWithNothingLeft) {
  // Stretches of 64 rows; the damage shows in the fourth, while earlier ones are being encoded.
  const SampledTiffPage page{
      .height = 400, .compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 4};
  const std::string input = dir_.File("broken.tif");
  ASSERT_TRUE(testing::WriteSampledTiff(input, {page}));
  DamageStrip(input, 50);
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const std::string out = dir_.Path() + "out" + std::to_string(runs_) + "/";
    EXPECT_TRUE(Convert(input, threads).empty());
    EXPECT_FALSE(converted_);
    EXPECT_EQ(reason_, "unreadable data on page 1");
    EXPECT_TRUE(FileNames(out).empty());
  }
}

}  // namespace
}  // namespace pictorix
