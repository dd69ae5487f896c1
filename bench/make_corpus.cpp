// Writes the comparison corpus of bench/compare.sh: six sets of TIFF files, each in a folder of
// its own below the given folder. The pictures have smooth areas, edges and noise, so that
// neither the TIFF codecs nor JPEG get an easy ride; the bilevel pages look like typed text.
//
//   bench_make_corpus FOLDER [SCALE]
//   bench_make_corpus --huge FILE WIDTH HEIGHT
//
// SCALE (default 1) multiplies the number of files of every set, at least one each. --huge writes
// one RGB page of WIDTH x HEIGHT, uncompressed in strips, a row at a time: a page far larger
// than the memory it is made in.
#include <FreeImage.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/image_library.h"

namespace {

struct Set {
  const char* name;
  int count;
  int width;
  int height;
  int kind;   // 24 RGB, 8 grey, 16 grey 16-bit, 1 bilevel
  int pages;  // per file
  int flags;  // TIFF save flags; -1: half TIFF_NONE, half TIFF_DEFLATE
};

constexpr Set kSets[] = {
    {"1_rgb_1mp_lzw", 200, 1152, 864, 24, 1, TIFF_LZW},
    {"2_rgb_12mp_none_deflate", 20, 4000, 3000, 24, 1, -1},
    {"3_rgb_96mp_none", 2, 12000, 8000, 24, 1, TIFF_NONE},
    {"4_bilevel_a4_300dpi_g4", 20, 2480, 3508, 1, 1, TIFF_CCITTFAX4},
    {"5_grey_10page_2mp_lzw", 10, 1632, 1224, 8, 10, TIFF_LZW},
    {"6_grey16_12mp", 10, 4000, 3000, 16, 1, TIFF_NONE},
};

uint32_t Next(uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

// A photograph's worth of structure: a slow gradient, a pattern of soft blobs with edges, and
// a little noise.
int Sample(int x, int y, int channel, uint32_t& seed, int width, int height) {
  const double gx = double(x) / width;
  const double gy = double(y) / height;
  const double blobs = std::sin(gx * 23.0 + channel) * std::cos(gy * 17.0 - channel) * 60.0;
  const int edge = ((x / 97) + (y / 61)) % 3 == 0 ? 40 : 0;
  const int noise = static_cast<int>(Next(seed) >> 28) - 8;
  return std::clamp(static_cast<int>(90 + 80 * gx + 40 * gy + blobs) + edge + noise, 0, 255);
}

FIBITMAP* MakePicture(const Set& set, uint32_t seed) {
  const int w = set.width;
  const int h = set.height;
  if (set.kind == 16) {
    FIBITMAP* image = FreeImage_AllocateT(FIT_UINT16, w, h, 16);
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(image, y));
      for (int x = 0; x < w; ++x) {
        line[x] = static_cast<uint16_t>(Sample(x, y, 0, seed, w, h) * 200 + (Next(seed) >> 26));
      }
    }
    return image;
  }
  if (set.kind == 1) {
    // Lines of "words": black runs of random length on white, with margins.
    FIBITMAP* image = FreeImage_Allocate(w, h, 1);
    RGBQUAD* palette = FreeImage_GetPalette(image);
    palette[0] = RGBQUAD{0, 0, 0, 0};
    palette[1] = RGBQUAD{255, 255, 255, 0};
    for (int y = 0; y < h; ++y) {
      BYTE* line = FreeImage_GetScanLine(image, y);
      std::fill(line, line + FreeImage_GetPitch(image), 0xFF);
      const int row = (h - 1 - y) % 50;
      if (y < 200 || y > h - 200 || row > 30) continue;
      uint32_t words = seed + static_cast<uint32_t>((h - 1 - y) / 50) * 7919u;
      for (int x = 180; x < w - 180;) {
        const int length = 20 + static_cast<int>(Next(words) >> 26);
        for (int i = x; i < std::min(x + length, w - 180); ++i) {
          if (((i * 7 + row * 3) % 11) < 6) line[i / 8] &= static_cast<BYTE>(~(0x80 >> (i % 8)));
        }
        x += length + 12;
      }
    }
    return image;
  }
  const int samples = set.kind == 24 ? 3 : 1;
  FIBITMAP* image = FreeImage_Allocate(w, h, set.kind);
  if (set.kind == 8) {
    RGBQUAD* palette = FreeImage_GetPalette(image);
    for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  }
  for (int y = 0; y < h; ++y) {
    BYTE* line = FreeImage_GetScanLine(image, y);
    for (int x = 0; x < w; ++x) {
      for (int s = 0; s < samples; ++s) {
        line[x * samples + s] = static_cast<BYTE>(Sample(x, y, s, seed, w, h));
      }
    }
  }
  return image;
}

// The same kind of picture as Sample draws, with the slow parts taken out of the loop.
int WriteHugePage(const char* path, uint32_t width, uint32_t height) {
  TIFF* tiff = TIFFOpen(path, "w");
  if (tiff == nullptr) return 1;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
  std::vector<double> across(size_t{width} * 3);
  for (uint32_t x = 0; x < width; ++x) {
    for (int c = 0; c < 3; ++c) across[x * 3 + c] = std::sin(double(x) / width * 23.0 + c);
  }
  std::vector<uint8_t> row(size_t{width} * 3);
  uint32_t seed = 99;
  int failed = 0;
  for (uint32_t y = 0; y < height && failed == 0; ++y) {
    const double gy = double(y) / height;
    for (uint32_t x = 0; x < width; ++x) {
      const double gx = double(x) / width;
      const int edge = ((x / 97) + (y / 61)) % 3 == 0 ? 40 : 0;
      for (int c = 0; c < 3; ++c) {
        const double blobs = across[x * 3 + c] * std::cos(gy * 17.0 - c) * 60.0;
        const int noise = static_cast<int>(Next(seed) >> 28) - 8;
        row[x * 3 + c] = static_cast<uint8_t>(
            std::clamp(static_cast<int>(90 + 80 * gx + 40 * gy + blobs) + edge + noise, 0, 255));
      }
    }
    if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) failed = 1;
  }
  TIFFClose(tiff);
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--huge") {
    return WriteHugePage(argv[2], static_cast<uint32_t>(std::atol(argv[3])),
                         static_cast<uint32_t>(std::atol(argv[4])));
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [SCALE]\n", argv[0]);
    return 2;
  }
  pictorix::InitialiseImageLibraries();
  const std::string root = std::string(argv[1]) + "/";
  const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  for (const Set& set : kSets) {
    const std::string folder = root + set.name + "/";
    std::filesystem::create_directories(folder);
    const int count = std::max(1, static_cast<int>(std::lround(set.count * scale)));
    for (int i = 0; i < count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%s_%03d.tif", set.name + 2, i);
      const int flags = set.flags >= 0 ? set.flags : (i % 2 == 0 ? TIFF_NONE : TIFF_DEFLATE);
      FIMULTIBITMAP* file =
          FreeImage_OpenMultiBitmap(FIF_TIFF, (folder + name).c_str(), TRUE, FALSE, TRUE, 0);
      for (int page = 0; page < set.pages; ++page) {
        FIBITMAP* picture = MakePicture(set, 17u * static_cast<uint32_t>(i * 31 + page) + 5u);
        FreeImage_AppendPage(file, picture);
        FreeImage_Unload(picture);
      }
      FreeImage_CloseMultiBitmap(file, flags);
    }
    std::printf("%s: %d files\n", set.name, count);
  }
  return 0;
}
