/*
 * Turns the rows a RowReader yields into FreeImage bitmaps a band of rows at a time, in the pixel
 * formats FreeImage's own loader gives. Next keeps next_ as the first row not yet delivered,
 * clamps each band to the rows left and gets it from Allocate, which sets bit depth, grey palette,
 * resolution and ICC profile. For 16-bit grey pages the stretch table must come from BuildStretch
 * before any band is taken; it reads every row, and Next looks each sample up in it.
 */
#include "engine/decode/strip_bands.h"

#include <algorithm>

namespace pictorix {

bool IsGrey(StreamedLayout layout) {
  return layout == StreamedLayout::Bilevel || layout == StreamedLayout::Grey8 ||
         layout == StreamedLayout::Grey16;
}

// 16-bit grey is stretched to 8 bits over the page's own values as FreeImage's standard-type
// conversion does it, quirks included: the lowest value counts as at most 255 and the highest as
// at least 0, and a page of one value is taken to span 0..255.
bool BuildStretch(RowReader& rows, uint32_t width, uint32_t height,
                  std::array<uint8_t, 65536>& table) {
  // Starting at 255 and 0 gives the quirk: a page of 1000..3000 stretches from 255, not 1000, and
  // a page of only 100 has low and high both 100, so it falls to the 0..255 case.
  uint16_t low = 255;
  uint16_t high = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = rows.Row(y);
    if (row == nullptr) return false;
    const auto* values = reinterpret_cast<const uint16_t*>(row);
    const auto [rowLow, rowHigh] = std::minmax_element(values, values + width);
    low = std::min(low, *rowLow);
    high = std::max(high, *rowHigh);
  }
  if (high == low) {
    low = 0;
    high = 255;
  }
  const double scale = 255 / static_cast<double>(high - low);
  // Values above the highest are not on the page; they stay white rather than overflow a byte.
  for (uint32_t v = 0; v < table.size(); ++v) {
    // The table covers every 16-bit value, so Next can index it with raw samples.
    table[v] = v < low    ? 0
               : v > high ? 255
                          : static_cast<uint8_t>(scale * static_cast<int>(v - low) + 0.5);
  }
  return true;
}

Bitmap StripBands::Allocate(uint32_t rows) const {
  const auto width = static_cast<int>(facts_.width);
  const auto height = static_cast<int>(rows);
  Bitmap band;
  switch (facts_.layout) {
    case StreamedLayout::Bilevel:
      band = Adopt(FreeImage_Allocate(width, height, 1));
      break;
    case StreamedLayout::Grey8:
    case StreamedLayout::Grey16:
      // Sixteen-bit grey becomes 8-bit here because Next writes it through the stretch table.
      band = Adopt(FreeImage_Allocate(width, height, 8));
      break;
    case StreamedLayout::Rgb8:
      band = Adopt(FreeImage_Allocate(width, height, 24));
      break;
    case StreamedLayout::Rgba8:
      band = Adopt(FreeImage_Allocate(width, height, 32));
      break;
    case StreamedLayout::Rgb16:
      band = Adopt(FreeImage_AllocateT(FIT_RGB16, width, height));
      break;
    case StreamedLayout::Rgba16:
      band = Adopt(FreeImage_AllocateT(FIT_RGBA16, width, height));
      break;
  }
  if (!band) return band;
  if (RGBQUAD* palette = FreeImage_GetPalette(band.get())) {
    // The loader's palettes: a ramp from black, or from white on min-is-white pages (16-bit grey
    // is min-is-black once stretched).
    const int colours = static_cast<int>(FreeImage_GetColorsUsed(band.get()));
    const bool fromWhite = facts_.minIsWhite && facts_.layout != StreamedLayout::Grey16;
    for (int i = 0; i < colours; ++i) {
      // Two colours give levels 0 and 255; 256 colours give level i for entry i.
      const int level = 255 * i / (colours - 1);
      const auto value = static_cast<BYTE>(fromWhite ? 255 - level : level);
      palette[i] = {value, value, value, 0};
    }
  }
  FreeImage_SetDotsPerMeterX(band.get(), facts_.dotsPerMetre[0]);
  FreeImage_SetDotsPerMeterY(band.get(), facts_.dotsPerMetre[1]);
  if (!facts_.iccProfile.empty()) {
    FreeImage_CreateICCProfile(band.get(), const_cast<uint8_t*>(facts_.iccProfile.data()),
                               static_cast<long>(facts_.iccProfile.size()));
  }
  return band;
}

Bitmap StripBands::Next(uint32_t rows) {
  // Past the last row this is 0 and the band is null, which ends the page.
  rows = std::min(rows, facts_.height - next_);
  if (rows == 0) return nullptr;
  Bitmap band = Allocate(rows);
  if (!band) return band;
  const uint32_t width = facts_.width;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* in = rows_.Row(next_ + r);
    // An unreadable row drops the whole band and leaves next_ unchanged.
    if (in == nullptr) return nullptr;
    // FreeImage stores rows bottom up, so the band's first row goes to its last scanline.
    BYTE* out = FreeImage_GetScanLine(band.get(), static_cast<int>(rows - 1 - r));
    const auto* wide = reinterpret_cast<const uint16_t*>(in);
    switch (facts_.layout) {
      case StreamedLayout::Bilevel:
        std::memcpy(out, in, (width + 7) / 8);
        break;
      case StreamedLayout::Grey8:
        std::memcpy(out, in, width);
        break;
      case StreamedLayout::Grey16:
        for (uint32_t x = 0; x < width; ++x) out[x] = (*stretch_)[wide[x]];
        break;
      case StreamedLayout::Rgb8:
      case StreamedLayout::Rgba8: {
        const uint32_t step = facts_.layout == StreamedLayout::Rgb8 ? 3 : 4;
        for (uint32_t x = 0; x < width; ++x) {
          // Samples arrive red, green, blue and alpha; the FI_RGBA offsets put each where
          // FreeImage's byte order wants it.
          out[step * x + FI_RGBA_RED] = in[step * x];
          out[step * x + FI_RGBA_GREEN] = in[step * x + 1];
          out[step * x + FI_RGBA_BLUE] = in[step * x + 2];
          if (step == 4) out[4 * x + FI_RGBA_ALPHA] = in[4 * x + 3];
        }
        break;
      }
      case StreamedLayout::Rgb16:
        // 16-bit RGB and RGBA already match FreeImage's red, green, blue, alpha word order, so
        // rows are copied whole.
        std::memcpy(out, in, uint64_t{width} * 6);
        break;
      case StreamedLayout::Rgba16:
        std::memcpy(out, in, uint64_t{width} * 8);
        break;
    }
  }
  next_ += rows;
  return band;
}

}  // namespace pictorix
