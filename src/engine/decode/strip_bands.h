// Reading a page with libtiff a strip (or a row of tiles) at a time, and handing it on in bands
// of rows in the very form FreeImage's TIFF loader gives the whole page: the same bits, palette,
// resolution and ICC profile, so that every stage after decoding treats a band as it treats the
// page.
#pragma once

#include <FreeImage.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/decode/band_source.h"
#include "engine/image_library.h"

namespace pictorix {

// How the pixels of a page are stored, for the layouts read in bands.
enum class StreamedLayout {
  Bilevel,  // 1 bit, min-is-black or min-is-white
  Grey8,    // 8 bits, min-is-black or min-is-white
  Grey16,   // 16 bits, min-is-black; stretched to 8 bits over the page's own value range
  Rgb8,
  Rgba8,  // the extra sample is dropped
  Rgb16,  // 16 bits per sample: the high byte of each is kept
  Rgba16,
};

bool IsGrey(StreamedLayout layout);

// A strip or a row of tiles is read at once when it takes no more than this; a page stored as
// fewer, larger strips is read a row at a time.
inline constexpr uint64_t kMaxBandBytes = uint64_t{64} << 20;

// The rows of the page libtiff holds now, top to bottom, a strip or a row of tiles at a time.
class RowReader {
 public:
  RowReader(TIFF* tiff, uint32_t width, uint32_t height)
      : tiff_(tiff), width_(width), height_(height) {}

  // Sizes the buffers; false when the page's strips or tiles are too large to stream.
  bool Prepare() {
    rowBytes_ = static_cast<uint64_t>(TIFFScanlineSize64(tiff_));
    if (rowBytes_ == 0 || rowBytes_ > kMaxBandBytes) return false;
    uint16_t samples = 1;
    uint16_t bits = 1;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    bitsPerPixel_ = uint64_t{samples} * bits;
    if (TIFFIsTiled(tiff_)) {
      uint32_t tileWidth = 0;
      uint32_t tileLength = 0;
      TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth);
      TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileLength);
      const uint64_t tileBytes = static_cast<uint64_t>(TIFFTileSize64(tiff_));
      tileRowBytes_ = static_cast<uint64_t>(TIFFTileRowSize64(tiff_));
      // Tiles whose columns do not start on a byte are not worth the bit shifting.
      if (tileWidth == 0 || tileLength == 0 || tileBytes == 0 || tileBytes > kMaxBandBytes ||
          tileRowBytes_ == 0 || uint64_t{tileLength} * rowBytes_ > kMaxBandBytes ||
          tileWidth * bitsPerPixel_ % 8 != 0) {
        return false;
      }
      tileWidth_ = tileWidth;
      bandRows_ = tileLength;
      tile_.resize(tileBytes);
    } else {
      uint32_t rowsPerStrip = height_;
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
      rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height_);
      // One strip of a page stored as very few is read a row at a time instead.
      bandRows_ = uint64_t{rowsPerStrip} * rowBytes_ <= kMaxBandBytes ? rowsPerStrip : 1;
      byScanline_ = bandRows_ != rowsPerStrip;
    }
    // Held as 16-bit words, so that rows of 16-bit samples are read as what they are.
    band_.resize((bandRows_ * rowBytes_ + 1) / 2);
    bandFirst_ = UINT32_MAX;
    return true;
  }

  // Row `y`; null when its data cannot be read.
  const uint8_t* Row(uint32_t y) {
    const uint32_t first = y - y % bandRows_;
    if (first != bandFirst_) {
      bandFirst_ = UINT32_MAX;
      const uint64_t errorsBefore = ImageLibraryDataErrorCount();
      const bool read = TIFFIsTiled(tiff_) ? ReadTileRow(first) : ReadStrip(first);
      dataErrors_ = ImageLibraryDataErrorCount() != errorsBefore;
      if (!read || dataErrors_) return nullptr;
      bandFirst_ = first;
    }
    return Band() + (y - first) * rowBytes_;
  }

  // Whether the last row that could not be read failed with libtiff reporting bad data, as
  // opposed to libtiff declining the strip without a word.
  bool DataErrors() const { return dataErrors_; }

 private:
  uint8_t* Band() { return reinterpret_cast<uint8_t*>(band_.data()); }

  uint32_t RowsFrom(uint32_t first) const {
    return static_cast<uint32_t>(std::min<uint64_t>(bandRows_, height_ - first));
  }

  bool ReadStrip(uint32_t first) {
    if (byScanline_) return TIFFReadScanline(tiff_, Band(), first, 0) >= 0;
    const tmsize_t wanted = static_cast<tmsize_t>(RowsFrom(first) * rowBytes_);
    const uint32_t strip = TIFFComputeStrip(tiff_, first, 0);
    return TIFFReadEncodedStrip(tiff_, strip, Band(), wanted) == wanted;
  }

  bool ReadTileRow(uint32_t first) {
    const uint32_t rows = RowsFrom(first);
    for (uint32_t x = 0; x < width_; x += tileWidth_) {
      const uint32_t tile = TIFFComputeTile(tiff_, x, first, 0, 0);
      if (TIFFReadEncodedTile(tiff_, tile, tile_.data(), static_cast<tmsize_t>(tile_.size())) < 0) {
        return false;
      }
      const uint64_t offset = uint64_t{x} * bitsPerPixel_ / 8;
      const uint64_t bytes = std::min(tileRowBytes_, rowBytes_ - offset);
      for (uint32_t r = 0; r < rows; ++r) {
        std::memcpy(Band() + r * rowBytes_ + offset, tile_.data() + r * tileRowBytes_, bytes);
      }
    }
    return true;
  }

  TIFF* tiff_;
  uint32_t width_;
  uint32_t height_;
  uint64_t rowBytes_ = 0;
  uint64_t bitsPerPixel_ = 0;
  uint64_t bandRows_ = 1;
  uint32_t bandFirst_ = UINT32_MAX;
  bool byScanline_ = false;
  bool dataErrors_ = false;
  uint32_t tileWidth_ = 0;
  uint64_t tileRowBytes_ = 0;
  std::vector<uint16_t> band_;
  std::vector<uint8_t> tile_;
};

// 16-bit grey is stretched to 8 bits over the page's own values as FreeImage's standard-type
// conversion does it, quirks included: the lowest value counts as at most 255 and the highest as
// at least 0, and a page of one value is taken to span 0..255.
bool BuildStretch(RowReader& rows, uint32_t width, uint32_t height,
                  std::array<uint8_t, 65536>& table);

// What a decoded band carries besides its pixels, as the loader sets it on the page.
struct DecodedPageFacts {
  StreamedLayout layout = StreamedLayout::Rgb8;
  bool minIsWhite = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::array<unsigned, 2> dotsPerMetre{};
  std::vector<uint8_t> iccProfile;  // attached to every band when not empty
};

// The page's bands as FreeImage's loader holds the page: 1-bit and 8-bit grey with the palette
// of their photometric interpretation (rows as stored), colour as BGR(A), 16-bit colour as
// FreeImage's RGB16 types. 16-bit grey comes stretched to 8 bits through `stretch`, as the
// standard-type conversion after decoding leaves it.
class StripBands : public BandSource {
 public:
  StripBands(RowReader& rows, DecodedPageFacts facts, const std::array<uint8_t, 65536>* stretch)
      : rows_(rows), facts_(std::move(facts)), stretch_(stretch) {}
  uint32_t Width() const override { return facts_.width; }
  uint32_t Height() const override { return facts_.height; }
  Bitmap Next(uint32_t rows) override;

 private:
  Bitmap Allocate(uint32_t rows) const;

  RowReader& rows_;
  const DecodedPageFacts facts_;
  const std::array<uint8_t, 65536>* stretch_;
  uint32_t next_ = 0;
};

}  // namespace pictorix
