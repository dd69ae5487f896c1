// Fixtures for the engine tests: small images made with FreeImage, TIFF files written from them
// or byte by byte, and readers for what the engine wrote.
#pragma once

#include <FreeImage.h>
#include <tiffio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/bitmap.h"
#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix::testing {

// Window-mode defaults.
Settings DefaultSettings();

// A run writing JPEG files with `settings` into `outputFolder`, input `inputPath`.
RunState JpegRun(const Settings& settings, const std::string& outputFolder,
                 const std::string& inputPath = {});

// A 24-bit image of one colour.
Bitmap MakeRgb(int width, int height, uint8_t red, uint8_t green, uint8_t blue);
// An 8-bit greyscale image of one value.
Bitmap MakeGrey(int width, int height, uint8_t value);
// An 8-bit greyscale horizontal ramp: column x holds x * 255 / (width - 1).
Bitmap MakeGreyRamp(int width, int height);
// A 1-bit black-and-white image (palette black, white), left half black.
Bitmap MakeBilevel(int width, int height);
// A 32-bit image of one colour and alpha.
Bitmap MakeRgba(int width, int height, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
// A 16-bit greyscale image (FIT_UINT16) with a horizontal ramp from `low` to `high`.
Bitmap MakeGrey16Ramp(int width, int height, uint16_t low, uint16_t high);
// A 24-bit image with varied pixels (a fixed pseudo-random pattern).
Bitmap MakeNoise(int width, int height, int bpp = 24);

// Writes the images as the pages of one TIFF file (FreeImage's default compression).
void WriteTiff(const std::string& path, const std::vector<const FIBITMAP*>& pages);
void WriteTiff(const std::string& path, const Bitmap& page);

// The JPEG encoding of an image.
std::string EncodeJpeg(const Bitmap& image, int flags = 95);

// A hand-made classic little-endian TIFF of 8-bit grey pages, for what FreeImage cannot write:
// old-style JPEG directories and pages of size zero.
struct RawTiffPage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<uint16_t> compression = 1;  // nullopt: the directory has no Compression tag
  std::string strip;                        // the bytes of the page's one strip
  // Written into the file and named by JPEGInterchangeFormat and its length tag.
  std::optional<std::string> jpegStream;
  uint16_t bitsPerSample = 8;
};
std::string BuildRawTiff(const std::vector<RawTiffPage>& pages);

// A page written with libtiff, for what FreeImage cannot write: any colour model, sample size
// and count, extra channels, an orientation tag, an ICC profile, tiles or any strip height.
struct LibtiffPage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t samplesPerPixel = 3;
  uint16_t bitsPerSample = 8;
  std::vector<uint16_t> extraSamples;  // the ExtraSamples tag, when not empty
  uint16_t orientation = 0;            // 0: no Orientation tag
  std::vector<uint8_t> iccProfile;
  uint16_t compression = COMPRESSION_NONE;
  uint32_t rowsPerStrip = 0;  // 0: the whole page in one strip
  uint32_t tileSide = 0;      // square tiles of this side instead of strips
  int resolutionUnit = 0;     // 0: no resolution tags; else X 150, Y 75 in this unit
  const char* description = nullptr;
  std::string pixels;  // rows top-down, samples interleaved, as stored
};
// Appends one directory per page; false when libtiff refused any of it.
bool WriteLibtiff(const std::string& path, const std::vector<LibtiffPage>& pages);

// Every page ConvertPages makes of `input` with `settings`, as the save step receives it.
std::vector<Bitmap> ConvertedPages(const Settings& settings, const std::string& input,
                                   std::string* failure = nullptr);

// A page of a fixed pseudo-random pattern of samples drawn from `low`..`high` (a `low` equal to
// `high` gives a flat page), written with WriteLibtiff in the layout described.
struct SampledTiffPage {
  uint32_t width = 61;
  uint32_t height = 37;
  uint16_t samplesPerPixel = 1;
  uint16_t bitsPerSample = 8;
  uint16_t photometric = 1;  // min-is-black
  int extraSample = -1;      // the type of one extra sample; -1 none
  uint16_t compression = 1;
  uint32_t rowsPerStrip = 5;
  uint32_t tileSide = 0;   // square tiles of this side instead of strips
  size_t iccBytes = 0;     // an ICC profile of this many bytes
  int resolutionUnit = 0;  // 0: no resolution tags; else X 150, Y 75 in this unit
  const char* description = nullptr;
  uint32_t low = 0;
  uint32_t high = 255;
};
bool WriteSampledTiff(const std::string& path, const std::vector<SampledTiffPage>& pages);

// Loads any image file FreeImage recognises; null when it cannot.
Bitmap LoadImage(const std::string& path);

// The pixel at (x, y) counted from the top-left corner, as red, green, blue. Grey and palette
// images give the palette colour.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};
Rgb PixelAt(const Bitmap& image, int x, int y);

// The names in `folder`, sorted.
std::vector<std::string> FileNames(const std::string& folder);

// The copy of the real TIFF files beside the project, or empty when it is absent.
std::string CorpusFolder();

}  // namespace pictorix::testing
