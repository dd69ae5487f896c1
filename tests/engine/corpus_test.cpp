// ConvertFile over the real TIFF files kept beside the project. Each file is converted in a
// child process, so that a file which crashes or hangs the image library shows up as that file's
// failure instead of taking the test binary down.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/convert_file.h"
#include "engine/encode/output_file.h"
#include "engine/stages/output_depth.h"
#include "engine_test_support.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

struct ManifestRow {
  std::string name;
  std::string fileClass;
  std::string firstPageSize;  // "WxH", or "?x?" / "-" when unknown
};

std::vector<ManifestRow> ReadManifest(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> header;
  for (std::stringstream fields(line); std::getline(fields, line, '\t');) header.push_back(line);
  const auto column = [&](const std::string& name) {
    return std::find(header.begin(), header.end(), name) - header.begin();
  };
  const auto nameAt = column("name"), classAt = column("class"), sizeAt = column("page1_wxh");
  std::vector<ManifestRow> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    for (std::stringstream split(line); std::getline(split, line, '\t');) fields.push_back(line);
    if (fields.size() < header.size()) continue;
    rows.push_back({fields[nameAt], fields[classAt], fields[sizeAt]});
  }
  return rows;
}

std::vector<uint8_t> FirstPageIccProfile(const std::string& path) {
  std::vector<uint8_t> profile;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  uint32_t size = 0;
  void* data = nullptr;
  if (tiff != nullptr && TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data)) {
    profile.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  }
  if (tiff != nullptr) TIFFClose(tiff);
  return profile;
}

// Luminance of the pixels on a grid, top row first.
struct Luminance {
  int width = 0;
  int height = 0;
  std::vector<double> values;  // (width / step) x (height / step) samples, row by row
};

int GridStep(int width, int height) {
  return std::max(1, static_cast<int>(std::sqrt(double(width) * height / 250000.0)));
}

double Luma(double red, double green, double blue) {
  return 0.299 * red + 0.587 * green + 0.114 * blue;
}

// Sample `index` of a row of packed samples, as libtiff hands them over.
double SampleAt(const std::vector<uint8_t>& row, size_t index, uint16_t bits, uint16_t format) {
  if (format == SAMPLEFORMAT_IEEEFP && bits == 32) {
    float value;
    std::memcpy(&value, row.data() + 4 * index, 4);
    return value;
  }
  if (format == SAMPLEFORMAT_IEEEFP && bits == 64) {
    double value;
    std::memcpy(&value, row.data() + 8 * index, 8);
    return value;
  }
  if (bits == 16) {
    uint16_t value;
    std::memcpy(&value, row.data() + 2 * index, 2);
    return value;
  }
  uint32_t value = 0;
  for (uint16_t b = 0; b < bits; ++b) {
    const size_t bit = index * bits + b;
    value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1);
  }
  return value;
}

// The first page as a reference decoder sees it: libtiff's RGBA reader (what tiff2rgba writes)
// where it takes the page, else the page's own samples read scanline by scanline.
std::optional<Luminance> ReferenceLuminance(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return std::nullopt;
  const std::unique_ptr<TIFF, void (*)(TIFF*)> closer(tiff, TIFFClose);
  Luminance out;
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  const int step = GridStep(out.width, out.height);
  char message[1024];
  if (TIFFRGBAImageOK(tiff, message)) {
    std::vector<uint32_t> raster(size_t{width} * height);
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
      for (uint32_t y = 0; y < height; y += step) {
        for (uint32_t x = 0; x < width; x += step) {
          const uint32_t pixel = raster[size_t{y} * width + x];
          out.values.push_back(Luma(TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)));
        }
      }
      return out;
    }
  }
  if (TIFFIsTiled(tiff)) return std::nullopt;
  uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue);
  const bool separate = planar == PLANARCONFIG_SEPARATE;
  const int channels = photometric == PHOTOMETRIC_RGB         ? 3
                       : photometric == PHOTOMETRIC_SEPARATED ? 4
                                                              : 1;
  std::vector<std::vector<uint8_t>> rows(separate ? channels : 1,
                                         std::vector<uint8_t>(TIFFScanlineSize64(tiff)));
  for (uint32_t y = 0; y < height; ++y) {
    for (size_t p = 0; p < rows.size(); ++p) {
      if (TIFFReadScanline(tiff, rows[p].data(), y, static_cast<uint16_t>(p)) < 0) {
        return std::nullopt;
      }
    }
    if (y % step != 0) continue;
    for (uint32_t x = 0; x < width; x += step) {
      double value[4] = {};
      for (int c = 0; c < channels; ++c) {
        value[c] = separate ? SampleAt(rows[c], x, bits, format)
                            : SampleAt(rows[0], size_t{x} * samples + c, bits, format);
      }
      switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
          value[0] = -value[0];
          break;
        case PHOTOMETRIC_RGB:
          value[0] = Luma(value[0], value[1], value[2]);
          break;
        case PHOTOMETRIC_PALETTE: {
          const auto index = static_cast<size_t>(value[0]);
          value[0] = Luma(red[index], green[index], blue[index]);
          break;
        }
        case PHOTOMETRIC_SEPARATED:
          value[0] = -Luma(value[0], value[1], value[2]) - value[3];
          break;
        default:  // grey, and the luma plane of YCbCr
          break;
      }
      out.values.push_back(value[0]);
    }
  }
  return out;
}

Luminance ImageLuminance(const Bitmap& image) {
  Luminance out{WidthOf(image), HeightOf(image), {}};
  const int step = GridStep(out.width, out.height);
  for (int y = 0; y < out.height; y += step) {
    for (int x = 0; x < out.width; x += step) {
      const testing::Rgb pixel = testing::PixelAt(image, x, y);
      out.values.push_back(Luma(pixel.red, pixel.green, pixel.blue));
    }
  }
  return out;
}

// Pearson's correlation of two series of the same length, over the pairs where both are numbers
// (floating-point pages mark missing data as NaN); 1 when either does not vary.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double n = 0, meanA = 0, meanB = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!std::isfinite(a[i]) || !std::isfinite(b[i])) continue;
    n += 1;
    meanA += a[i];
    meanB += b[i];
  }
  meanA /= n;
  meanB /= n;
  double covariance = 0, varianceA = 0, varianceB = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!std::isfinite(a[i]) || !std::isfinite(b[i])) continue;
    covariance += (a[i] - meanA) * (b[i] - meanB);
    varianceA += (a[i] - meanA) * (a[i] - meanA);
    varianceB += (b[i] - meanB) * (b[i] - meanB);
  }
  if (varianceA <= 0 || varianceB <= 0) return 1.0;
  return covariance / std::sqrt(varianceA * varianceB);
}

enum class Outcome { Converted, Failed, Crashed, Hung, NotRun };

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Converted:
      return "converted";
    case Outcome::Failed:
      return "failed";
    case Outcome::Crashed:
      return "crashed";
    case Outcome::Hung:
      return "hung";
    case Outcome::NotRun:
      return "not run";
  }
  return "?";
}

constexpr int kChildConverted = 10;
constexpr int kChildFailed = 11;
constexpr int kChildLeaked = 12;

// Converts one file in a child process; pages of `streamingMinPixels` pixels and more are
// streamed where they can be (0: none). A child that has used `limit` of processor time is
// stopped and counts as hung. Time spent waiting for the processor or the disk is not counted:
// on a machine busy with other builds and tests a conversion may take many times longer by the
// clock, and whether a file "hangs" must not depend on that. Only a child blocked for good
// (it would use no processor time at all) meets the clock's backstop, ten times as long.
Outcome ConvertIsolated(const std::string& input, const std::string& outputFolder,
                        std::chrono::seconds limit, int64_t streamingMinPixels = 0) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "cannot start a child process: " << std::strerror(errno);
    return Outcome::NotRun;
  }
  if (child == 0) {
    // Should the test be killed while it waits, the conversion goes with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const auto seconds = static_cast<rlim_t>(limit.count());
    const rlimit processorTime{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &processorTime);
    Settings settings = testing::DefaultSettings();
    RunState state = testing::JpegRun(settings, outputFolder, input);
    state.streamingMinPixels = streamingMinPixels;
    const bool converted = ConvertFile(settings, state, ConversionContext{});
#ifdef __SANITIZE_ADDRESS__
    // A leak on this file's path counts as a crash: the child ends without the exit-time check.
    if (__lsan_do_recoverable_leak_check() != 0) _exit(kChildLeaked);
#endif
    _exit(converted ? kChildConverted : kChildFailed);
  }
  const auto backstop = std::chrono::steady_clock::now() + 10 * limit;
  int status = 0;
  for (pid_t got; (got = waitpid(child, &status, WNOHANG)) != child;) {
    if (got < 0 && errno != EINTR) {
      ADD_FAILURE() << "lost the child process: " << std::strerror(errno);
      return Outcome::NotRun;
    }
    if (std::chrono::steady_clock::now() > backstop) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return Outcome::Hung;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The processor-time limit: SIGXCPU at the soft limit, SIGKILL at the hard one.
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
    return Outcome::Hung;
  }
  // Anything but the two answers, a sanitizer report included, is a crash.
  if (!WIFEXITED(status)) return Outcome::Crashed;
  if (WEXITSTATUS(status) == kChildConverted) return Outcome::Converted;
  return WEXITSTATUS(status) == kChildFailed ? Outcome::Failed : Outcome::Crashed;
}

TEST(RealFiles, EveryFileConvertsOrFailsCleanly) {
  const std::string corpus = testing::CorpusFolder();
  if (corpus.empty()) {
    GTEST_SKIP() << "no real TIFF files: ../shared/corpus/tiff/ is absent beside the project";
  }
  const std::vector<ManifestRow> rows = ReadManifest(corpus + "MANIFEST.tsv");
  ASSERT_FALSE(rows.empty()) << "empty manifest in " << corpus;

  for (const ManifestRow& row : rows) {
    SCOPED_TRACE(row.name + " (" + row.fileClass + ")");
    testing::TempDir out;
    const Outcome outcome =
        ConvertIsolated(corpus + row.name, out.Path(), std::chrono::seconds(120));
    EXPECT_STRNE(OutcomeName(outcome), "crashed");
    EXPECT_STRNE(OutcomeName(outcome), "hung");

    const std::vector<std::string> written = testing::FileNames(out.Path());
    for (const std::string& name : written) {
      EXPECT_FALSE(IsTemporaryOutputName(name)) << "left behind: " << name;
    }
    std::cout << "  " << row.name << ": " << OutcomeName(outcome) << ", " << written.size()
              << " file(s)\n";

    if (row.fileClass != "valid") continue;
    EXPECT_STREQ(OutcomeName(outcome), "converted");
    if (written.empty()) {
      ADD_FAILURE() << "nothing written";
      continue;
    }
    // Every file written is a JPEG; the first page keeps the size the manifest gives.
    for (const std::string& name : written) {
      Bitmap image = testing::LoadImage(out.File(name));
      EXPECT_TRUE(image) << name;
      EXPECT_EQ(FreeImage_GetFileType(out.File(name).c_str(), 0), FIF_JPEG) << name;
    }
    Bitmap first = testing::LoadImage(out.File(written.front()));
    EXPECT_EQ(std::to_string(WidthOf(first)) + "x" + std::to_string(HeightOf(first)),
              row.firstPageSize);
    // An ICC profile carried into the JPEG is the page's own, byte for byte.
    const FIICCPROFILE* writtenProfile = FreeImage_GetICCProfile(first.get());
    if (first && writtenProfile->size > 0) {
      const auto* bytes = static_cast<const uint8_t*>(writtenProfile->data);
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + writtenProfile->size),
                FirstPageIccProfile(corpus + row.name));
    }
    // And it shows what a reference decoder shows.
    const std::optional<Luminance> reference = ReferenceLuminance(corpus + row.name);
    if (!reference) {
      ADD_FAILURE() << "no reference decode";
      continue;
    }
    const Luminance shown = ImageLuminance(first);
    ASSERT_EQ(shown.values.size(), reference->values.size());
    const double correlation = Correlation(shown.values, reference->values);
    std::cout << "    " << row.name << ": correlation with the reference " << correlation << "\n";
    EXPECT_GT(correlation, 0.9);
  }
}

// Pages FreeImage decodes come out byte for byte as FreeImage's own decode of the page,
// brought to the output depth and written as JPEG: the second decoder, the colour management
// and the orientation leave them alone.
TEST(RealFiles, PagesFreeImageDecodesAreWrittenAsBefore) {
  const std::string corpus = testing::CorpusFolder();
  if (corpus.empty()) {
    GTEST_SKIP() << "no real TIFF files: ../shared/corpus/tiff/ is absent beside the project";
  }
  for (const char* name : {"hopper.tif", "quad-lzw.tif", "cramps-tile.tif", "hopper_g4.tif",
                           "tiff_strip_cmyk_jpeg.tif", "hopper.Lab.tif", "chifley_logo.tif"}) {
    SCOPED_TRACE(name);
    testing::TempDir out;
    Settings settings = testing::DefaultSettings();
    RunState state = testing::JpegRun(settings, out.Path(), corpus + name);
    ASSERT_TRUE(ConvertFile(settings, state, ConversionContext{}));
    const std::vector<std::string> written = testing::FileNames(out.Path());
    ASSERT_EQ(written.size(), 1u);

    RunState plain = testing::JpegRun(settings, out.Path(), corpus + name);
    Bitmap page = Adopt(FreeImage_Load(FIF_TIFF, (corpus + name).c_str(), 0));
    ASSERT_TRUE(page);
    plain.sourceDepth = BppOf(page);
    page = OutputDepthStage(std::move(page), plain);
    EXPECT_TRUE(testing::ReadBytes(out.File(written[0])) ==
                testing::EncodeJpeg(page, plain.saveFlags));
  }
}

// Every page of the real files that can be streamed is, and must come out as the whole-picture
// path writes it; the pages that cannot fall back to that path. Same outcome, same bytes.
TEST(RealFiles, StreamingWritesWhatTheWholePicturePathWrites) {
  const std::string corpus = testing::CorpusFolder();
  if (corpus.empty()) {
    GTEST_SKIP() << "no real TIFF files: ../shared/corpus/tiff/ is absent beside the project";
  }
  for (const ManifestRow& row : ReadManifest(corpus + "MANIFEST.tsv")) {
    SCOPED_TRACE(row.name);
    testing::TempDir whole;
    testing::TempDir streamed;
    const Outcome wholeOutcome =
        ConvertIsolated(corpus + row.name, whole.Path(), std::chrono::seconds(120));
    const Outcome streamedOutcome =
        ConvertIsolated(corpus + row.name, streamed.Path(), std::chrono::seconds(120), 1);
    EXPECT_STREQ(OutcomeName(streamedOutcome), OutcomeName(wholeOutcome));
    const std::vector<std::string> names = testing::FileNames(whole.Path());
    EXPECT_EQ(testing::FileNames(streamed.Path()), names);
    for (const std::string& name : names) {
      EXPECT_TRUE(testing::ReadBytes(streamed.File(name)) == testing::ReadBytes(whole.File(name)))
          << name;
    }
  }
}

}  // namespace
}  // namespace pictorix
