// ConvertFile over the real TIFF files kept beside the project. Each file is converted in a
// child process, so that a file which crashes or hangs the image library shows up as that file's
// failure instead of taking the test binary down.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "engine/convert_file.h"
#include "engine/output_file.h"
#include "engine_test_support.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

// Correct files that cannot become JPEG pages with FreeImage 3.18, so that they fail as files
// and nothing is written: sample layouts its TIFF reader does not take, and floating-point RGB,
// which it decodes but has no conversion to 24 bits for.
const std::map<std::string, std::string> kNotConvertible = {
    {"extra-channels.tif", "five samples per pixel (RGB and two extra channels)"},
    {"flower-minisblack-06.tif", "6-bit grey samples"},
    {"flower-palette-16.tif", "16-bit palette indices"},
    {"lzw-rgba-4444.tif", "4-bit RGBA and 2-bit grey with alpha"},
    {"planar-yuv420-jpeg-uncompressed.tif", "planar subsampled YCbCr"},
    {"tiff_tiled_planar_lzw.tiff", "tiled with separate planes"},
    {"tiff_strip_planar_raw_with_overviews.tif",
     "its four reduced-resolution pages are planes FreeImage does not read (the first is written)"},
    {"shapes_lzw_predictor3.tif", "32-bit floating-point RGB: no conversion to 24 bits"},
    {"logluv-3c-16b.tiff", "LogLuv decodes as floating-point RGB: no conversion to 24 bits"},
};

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

enum class Outcome { Converted, Failed, Crashed, Hung };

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
  }
  return "?";
}

constexpr int kChildConverted = 10;
constexpr int kChildFailed = 11;
constexpr int kChildLeaked = 12;

// Converts one file in a child process, killed after `limit`.
Outcome ConvertIsolated(const std::string& input, const std::string& outputFolder,
                        std::chrono::seconds limit) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    Settings settings = testing::DefaultSettings();
    RunState state = testing::JpegRun(settings, outputFolder, input);
    const bool converted = ConvertFile(settings, state, ConversionContext{});
#ifdef __SANITIZE_ADDRESS__
    // A leak on this file's path counts as a crash: the child ends without the exit-time check.
    if (__lsan_do_recoverable_leak_check() != 0) _exit(kChildLeaked);
#endif
    _exit(converted ? kChildConverted : kChildFailed);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return Outcome::Hung;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    if (kNotConvertible.contains(row.name)) {
      EXPECT_STREQ(OutcomeName(outcome), "failed") << "now converts: take it off the list";
      continue;
    }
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
  }
}

}  // namespace
}  // namespace pictorix
