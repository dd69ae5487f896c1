/*
 * Gives the engine tests their shared fixtures: settings and a JPEG run state to convert with,
 * small FreeImage bitmaps with known pixels, and TIFF files written three ways (through FreeImage,
 * byte by byte, or through libtiff). It also reads the results back: JPEG bytes encoded in memory,
 * converted pages collected as bitmaps, pixels read top row first, and sorted folder listings. The
 * image libraries are initialised once, during static initialisation, before any test runs.
 * WriteSampledTiff only fills in pixel data and then hands the pages to WriteLibtiff.
 */
#include "engine_test_support.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/convert_file.h"
#include "engine/encode/output_format.h"
#include "engine/image_library.h"

// The sanitizer build excuses one read inside FreeImage that the engine cannot prevent.
#ifdef PICTORIX_ASAN_SUPPRESSIONS
extern "C" const char* __asan_default_options() {
  // The suppressions path is joined to the option text by string-literal concatenation, so the
  // macro must expand to a string literal.
  return "suppressions=" PICTORIX_ASAN_SUPPRESSIONS;
}
#endif

namespace pictorix::testing {
namespace {

// Quiet libraries for every test, set up before the first test runs.
[[maybe_unused]] const bool kLibrariesReady = (InitialiseImageLibraries(), true);

// Writes all 256 palette entries, so the image must be 8-bit paletted. Entry i becomes (i, i, i),
// so each pixel index reads as the same grey level.
void SetGreyPalette(FIBITMAP* image) {
  RGBQUAD* palette = FreeImage_GetPalette(image);
  for (int i = 0; i < 256; ++i) {
    palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  }
}

// Little-endian, to match the "II" byte order BuildRawTiff declares; 42 becomes the bytes 2A 00.
void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
// Low half first, so 0x00010002 becomes 02 00 01 00.
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
// Overwrites four bytes that already exist at `at`, so an offset written as 0 can be patched once
// the real position is known.
void Set32(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

Settings DefaultSettings() {
  Settings settings;
  SetDefaults(settings, false);
  return settings;
}

// The output format is prepared from the settings first; the folder and input path are set on the
// state afterwards.
RunState JpegRun(const Settings& settings, const std::string& outputFolder,
                 const std::string& inputPath) {
  RunState state;
  PrepareOutputFormat(settings, state, "jpg");
  state.outputFolder = outputFolder;
  state.inputPath = inputPath;
  return state;
}

// RGBQUAD holds blue, green, red in that order, FreeImage's byte order. FreeImage_AllocateEx fills
// every pixel with this colour.
Bitmap MakeRgb(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  RGBQUAD color{blue, green, red, 0};
  return Adopt(FreeImage_AllocateEx(width, height, 24, &color));
}

Bitmap MakeRgba(int width, int height, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  RGBQUAD color{blue, green, red, alpha};
  return Adopt(FreeImage_AllocateEx(width, height, 32, &color));
}

Bitmap MakeGrey(int width, int height, uint8_t value) {
  Bitmap image = Adopt(FreeImage_Allocate(width, height, 8));
  SetGreyPalette(image.get());
  for (int y = 0; y < height; ++y) {
    std::fill_n(FreeImage_GetScanLine(image.get(), y), width, value);
  }
  return image;
}

// Column x gets x * 255 / (width - 1), so width 3 gives 0, 127, 255. Width must be at least 2.
Bitmap MakeGreyRamp(int width, int height) {
  Bitmap image = MakeGrey(width, height, 0);
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(image.get(), y);
    for (int x = 0; x < width; ++x) line[x] = static_cast<BYTE>(x * 255 / (width - 1));
  }
  return image;
}

// Columns from width / 2 to the end use index 1 (white), and the rest stay 0 (black). For width 5,
// columns 2 to 4 are white.
Bitmap MakeBilevel(int width, int height) {
  Bitmap image = Adopt(FreeImage_Allocate(width, height, 1));
  RGBQUAD* palette = FreeImage_GetPalette(image.get());
  palette[0] = RGBQUAD{0, 0, 0, 0};
  palette[1] = RGBQUAD{255, 255, 255, 0};
  for (int y = 0; y < height; ++y) {
    for (int x = width / 2; x < width; ++x) {
      BYTE white = 1;
      FreeImage_SetPixelIndex(image.get(), x, y, &white);
    }
  }
  return image;
}

// Same ramp in 16 bits: low 100, high 200 and width 3 give 100, 150, 200.
Bitmap MakeGrey16Ramp(int width, int height, uint16_t low, uint16_t high) {
  Bitmap image = Adopt(FreeImage_AllocateT(FIT_UINT16, width, height, 16));
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(image.get(), y));
    for (int x = 0; x < width; ++x) {
      line[x] = static_cast<uint16_t>(low + (high - low) * x / (width - 1));
    }
  }
  return image;
}

// A linear congruential generator with a fixed seed, so the same noise comes out on every run.
// Each byte is bits 16 to 23 of the seed. Only whole bytes are filled, so bpp below 8 writes
// nothing.
Bitmap MakeNoise(int width, int height, int bpp) {
  Bitmap image = Adopt(FreeImage_Allocate(width, height, bpp));
  uint32_t seed = 12345;
  const int bytes = bpp / 8;
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(image.get(), y);
    for (int i = 0; i < width * bytes; ++i) {
      seed = seed * 1103515245u + 12345u;
      line[i] = static_cast<BYTE>(seed >> 16);
    }
  }
  return image;
}

// The file is created fresh and writable. Pages are appended in order, and the file is written
// when it is closed.
void WriteTiff(const std::string& path, const std::vector<const FIBITMAP*>& pages) {
  FIMULTIBITMAP* file = FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), TRUE, FALSE);
  for (const FIBITMAP* page : pages) FreeImage_AppendPage(file, const_cast<FIBITMAP*>(page));
  FreeImage_CloseMultiBitmap(file, 0);
}

void WriteTiff(const std::string& path, const Bitmap& page) { WriteTiff(path, {page.get()}); }

// AcquireMemory points into the memory stream's own buffer, so the bytes are copied into the
// string before CloseMemory releases it.
std::string EncodeJpeg(const Bitmap& image, int flags) {
  FIMEMORY* memory = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_JPEG, image.get(), memory, flags);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::string bytes(reinterpret_cast<char*>(data), size);
  FreeImage_CloseMemory(memory);
  return bytes;
}

// Builds a little-endian TIFF by hand. Each page's strip and optional JPEG stream come first, each
// padded to an even offset, and then its directory. The previous "next directory" pointer is
// patched to that directory, and the last page's pointer stays 0 to end the chain.
std::string BuildRawTiff(const std::vector<RawTiffPage>& pages) {
  std::string file = "II";
  Put16(file, 42);
  size_t nextPointer = file.size();
  Put32(file, 0);
  for (const RawTiffPage& page : pages) {
    const auto stripAt = static_cast<uint32_t>(file.size());
    file += page.strip;
    if (file.size() % 2 != 0) file += '\0';
    const auto streamAt = static_cast<uint32_t>(file.size());
    if (page.jpegStream) file += *page.jpegStream;
    if (file.size() % 2 != 0) file += '\0';

    struct Entry {
      uint16_t tag, type;
      uint32_t value;
    };
    // Standard tags in ascending order, as TIFF directories require: width, length and bits per
    // sample. Compression (259) is inserted only when given, which keeps 262 (photometric 1, black
    // is zero), 273 strip offset, 277 samples, 278 rows per strip and 279 strip byte count in
    // order.
    std::vector<Entry> entries = {
        {256, 4, page.width}, {257, 4, page.height}, {258, 3, page.bitsPerSample}};
    if (page.compression) entries.push_back({259, 3, *page.compression});
    entries.insert(entries.end(), {{262, 3, 1},
                                   {273, 4, stripAt},
                                   {277, 3, 1},
                                   {278, 4, page.height},
                                   {279, 4, static_cast<uint32_t>(page.strip.size())}});
    // Tags 513 and 514 give the offset and length of the JPEG interchange stream written after the
    // strip.
    if (page.jpegStream) {
      entries.push_back({513, 4, streamAt});
      entries.push_back({514, 4, static_cast<uint32_t>(page.jpegStream->size())});
    }
    Set32(file, nextPointer, static_cast<uint32_t>(file.size()));
    Put16(file, static_cast<uint32_t>(entries.size()));
    // Every entry has count 1, so each value fits in the entry's own four bytes.
    for (const Entry& entry : entries) {
      Put16(file, entry.tag);
      Put16(file, entry.type);
      Put32(file, 1);
      // A SHORT value sits in the first two of the four value bytes, and the other two are zero.
      if (entry.type == 3) {
        Put16(file, entry.value);
        Put16(file, 0);
      } else {
        Put32(file, entry.value);
      }
    }
    nextPointer = file.size();
    Put32(file, 0);
  }
  return file;
}

std::vector<Bitmap> ConvertedPages(const Settings& settings, const std::string& input,
                                   std::string* failure) {
  // The folder is never written to, because finished pages go to the callback below instead of to
  // files.
  RunState state = JpegRun(settings, "/nonexistent/", input);
  // Every page as a bitmap: none goes the streaming road straight into a file.
  state.streamingMinPixels = 0;
  std::vector<Bitmap> pages;
  ConvertPages(settings, state, ConversionContext{},
               [&pages](FinishedPage& finished, const PageFacts&, RunState&) {
                 const Bitmap& image = finished.image;
                 // Cloned so the bitmap outlives the engine's page. A null page stays in as null,
                 // so the list keeps one slot per page.
                 pages.push_back(image ? Adopt(FreeImage_Clone(image.get())) : nullptr);
                 return true;
               });
  if (failure != nullptr) *failure = state.failureReason;
  return pages;
}

Bitmap LoadImage(const std::string& path) {
  const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  if (format == FIF_UNKNOWN) return nullptr;
  return Adopt(FreeImage_Load(format, path.c_str(), 0));
}

Rgb PixelAt(const Bitmap& image, int x, int y) {
  // FreeImage stores rows bottom-up, so y 0 reads stored row height - 1. Images of 8 bpp or less
  // are looked up through their palette.
  const int row = HeightOf(image) - 1 - y;
  if (BppOf(image) <= 8) {
    BYTE index = 0;
    FreeImage_GetPixelIndex(image.get(), x, row, &index);
    const RGBQUAD color = FreeImage_GetPalette(image.get())[index];
    return {color.rgbRed, color.rgbGreen, color.rgbBlue};
  }
  RGBQUAD color{};
  FreeImage_GetPixelColor(image.get(), x, row, &color);
  return {color.rgbRed, color.rgbGreen, color.rgbBlue};
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted so that lists from two folders can be compared regardless of directory order.
  std::sort(names.begin(), names.end());
  return names;
}

// Returns an empty string when the variable is unset or the folder is missing. Otherwise the path
// ends in "/", so callers can append file names.
std::string CorpusFolder() {
  const char* root = std::getenv("PICTORIX_SOURCE_DIR");
  if (root == nullptr) return {};
  const std::filesystem::path folder =
      std::filesystem::path(root) / ".." / "shared" / "corpus" / "tiff";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return {};
  return std::filesystem::weakly_canonical(folder).string() + "/";
}

bool WriteLibtiff(const std::string& path, const std::vector<LibtiffPage>& pages) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  bool ok = true;
  for (const LibtiffPage& page : pages) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
    if (page.orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
    if (page.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (!page.extraSamples.empty()) {
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(page.extraSamples.size()),
                   page.extraSamples.data());
    }
    if (!page.iccProfile.empty()) {
      TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(page.iccProfile.size()),
                   page.iccProfile.data());
    }
    if (page.resolutionUnit != 0) {
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 150.0f);
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 75.0f);
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
    }
    if (page.description != nullptr) TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, page.description);

    // Bytes per packed row, rounded up: width 3 at 1 sample of 1 bit gives (3 + 7) / 8 = 1. Short
    // pixel data is zero-padded to a full page.
    const uint64_t rowBytes =
        (uint64_t{page.width} * page.samplesPerPixel * page.bitsPerSample + 7) / 8;
    std::string pixels = page.pixels;
    pixels.resize(rowBytes * page.height);
    if (page.tileSide > 0) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, page.tileSide);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, page.tileSide);
      // Each tile starts zeroed. Every row copies at most the bytes left in the image row, so for
      // an 8-bit grey width 20 with tile side 16, the second tile copies 4 bytes per row. Rows
      // past the page height stay zero.
      const uint64_t tileRow =
          (uint64_t{page.tileSide} * page.samplesPerPixel * page.bitsPerSample + 7) / 8;
      std::string tile(tileRow * page.tileSide, '\0');
      for (uint32_t y = 0; y < page.height; y += page.tileSide) {
        for (uint32_t x = 0; x < page.width; x += page.tileSide) {
          std::fill(tile.begin(), tile.end(), '\0');
          const uint64_t from = uint64_t{x} * page.samplesPerPixel * page.bitsPerSample / 8;
          for (uint32_t r = 0; r < page.tileSide && y + r < page.height; ++r) {
            std::memcpy(&tile[r * tileRow], &pixels[(y + r) * rowBytes + from],
                        std::min(tileRow, rowBytes - from));
          }
          // Once `ok` is false, && skips every later write, including the directory.
          ok = ok && TIFFWriteTile(tiff, tile.data(), x, y, 0, 0) >= 0;
        }
      }
    } else {
      // rowsPerStrip 0 means one strip for the whole page.
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                   page.rowsPerStrip != 0 ? page.rowsPerStrip : page.height);
      for (uint32_t y = 0; y < page.height; ++y) {
        ok = ok && TIFFWriteScanline(tiff, &pixels[y * rowBytes], y, 0) >= 0;
      }
    }
    ok = ok && TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  return ok;
}

bool WriteSampledTiff(const std::string& path, const std::vector<SampledTiffPage>& pages) {
  std::vector<LibtiffPage> written;
  // One seed runs across all pages, so two pages with the same parameters still get different
  // pixels.
  uint32_t seed = 12345;
  for (const SampledTiffPage& page : pages) {
    LibtiffPage& out = written.emplace_back();
    out.width = page.width;
    out.height = page.height;
    out.photometric = page.photometric;
    out.samplesPerPixel = page.samplesPerPixel;
    out.bitsPerSample = page.bitsPerSample;
    if (page.extraSample >= 0) out.extraSamples = {static_cast<uint16_t>(page.extraSample)};
    out.iccProfile.resize(page.iccBytes);
    for (size_t i = 0; i < out.iccProfile.size(); ++i) {
      // The profile bytes follow i * 7 + 3, so tests can compare them exactly.
      out.iccProfile[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    out.compression = page.compression;
    out.rowsPerStrip = page.rowsPerStrip;
    out.tileSide = page.tileSide;
    out.resolutionUnit = page.resolutionUnit;
    out.description = page.description;

    const uint64_t rowBytes =
        (uint64_t{page.width} * page.samplesPerPixel * page.bitsPerSample + 7) / 8;
    std::string& pixels = out.pixels;
    pixels.assign(rowBytes * page.height, '\0');
    // Values fall in low..high inclusive: low 10, high 12 gives span 3 and values 10, 11, 12.
    const uint32_t span = page.high - page.low + 1;
    // The step is one sample: 1 byte at 8 bits, 2 at 16. For 1 bit it is one byte, which takes the
    // top 8 bits of the seed, so each bit is random.
    for (size_t i = 0; i < pixels.size(); i += page.bitsPerSample / 8 + (page.bitsPerSample < 8)) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t value = page.bitsPerSample == 1 ? seed >> 24 : page.low + (seed >> 8) % span;
      if (page.bitsPerSample == 16) {
        const auto sample = static_cast<uint16_t>(value);
        // Copied in host byte order, which is the order libtiff expects from the writer.
        std::memcpy(&pixels[i], &sample, 2);
      } else {
        pixels[i] = static_cast<char>(value);
      }
    }
  }
  return WriteLibtiff(path, written);
}

}  // namespace pictorix::testing
