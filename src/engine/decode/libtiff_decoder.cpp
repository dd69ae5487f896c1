/*
 * Decodes the current TIFF directory with libtiff into a FreeImage bitmap. ReadFormat checks the
 * directory's tags and condenses them into a PageFormat. When no ICC conversion is needed and the
 * samples are plain integers of 8 bits or fewer, libtiff's RGBA reader fills an 8-bit grey or
 * 24-bit colour bitmap one band at a time. Otherwise DecodeSamples reads strips or tiles band by
 * band, unpacks each row to doubles, and turns them into 0..1 colour and alpha for the page's
 * colour model, passing CMYK and Lab through LittleCMS where a conversion exists. It then writes
 * each row into the bitmap chosen by TargetFor. Rows go bottom-up, because FreeImage keeps its
 * last scan line at the top.
 */
#include "engine/decode/libtiff_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "engine/decode/colour_profile.h"

namespace pictorix {
namespace {

// More samples per pixel than any real page has; bounds what a broken directory can ask for.
constexpr uint16_t kMaxSamplesPerPixel = 16;

// Grey covers both MinIsWhite and MinIsBlack; the photometric value is kept too, so MinIsWhite can
// be inverted later.
enum class Model { Grey, Palette, Rgb, Cmyk, YCbCr, Lab };

// How the pixels of a page are stored, as far as the decoder needs to know.
struct PageFormat {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bits = 1;
  uint16_t samples = 1;
  bool isFloat = false;
  bool isSigned = false;
  bool separate = false;  // one plane per sample
  bool tiled = false;
  uint32_t tileWidth = 0;
  uint32_t bandRows = 0;  // rows per strip, or the tile length
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  Model model = Model::Grey;
  // Samples that carry colour (1, 3 or 4); samples past these are extra channels.
  int colourChannels = 1;
  int alpha = -1;  // the sample that holds alpha; -1 when none does
  uint16_t subX = 1;
  uint16_t subY = 1;  // YCbCr chroma subsampling
};

// A decode that carries no image, only the reason it failed.
LibtiffDecode Failed(std::string reason) { return {nullptr, std::move(reason)}; }

// A buffer of `size` bytes, or false when so much cannot be had.
template <typename T>
bool Allocate(std::vector<T>& buffer, uint64_t count) {
  // Refuses counts whose byte size would pass half the size_t range, so the size inside assign
  // cannot overflow; running out of memory turns into false instead of an exception.
  if (count > std::numeric_limits<size_t>::max() / (2 * sizeof(T))) return false;
  try {
    buffer.assign(static_cast<size_t>(count), T{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// `a` * `b`, or nothing when the product does not fit 64 bits.
std::optional<uint64_t> Multiply(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  // GCC/Clang builtin that reports overflow instead of wrapping.
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

// Reads the tags of the directory libtiff is on now. On any layout it cannot decode, it sets
// `failure` and returns nothing. The size limit keeps width and height within int, which
// FreeImage's scan-line calls take.
std::optional<PageFormat> ReadFormat(TIFF* tiff, std::string& failure) {
  PageFormat f;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  uint16_t planar = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &f.width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &f.height) || f.width == 0 || f.height == 0 ||
      f.width > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
      f.height > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    failure = "page size out of range";
    return std::nullopt;
  }
  // Absent tags take the TIFF defaults: 1 bit, 1 sample, unsigned and contiguous.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &f.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  f.isFloat = sampleFormat == SAMPLEFORMAT_IEEEFP;
  f.isSigned = sampleFormat == SAMPLEFORMAT_INT;
  // With a single sample, separate planes are laid out the same as contiguous ones, so they are
  // treated that way.
  f.separate = planar == PLANARCONFIG_SEPARATE && f.samples > 1;
  if (f.samples == 0 || f.samples > kMaxSamplesPerPixel) {
    failure = "cannot decode " + std::to_string(f.samples) + " samples per pixel";
    return std::nullopt;
  }
  // Integers of 1..16 or 32 bits, or floats of 16 (half), 32 or 64 bits; a 24-bit integer page,
  // for one, is refused.
  const bool bitsFit = f.isFloat ? (f.bits == 16 || f.bits == 32 || f.bits == 64)
                                 : (f.bits >= 1 && (f.bits <= 16 || f.bits == 32));
  // SAMPLEFORMAT_VOID gets through and is read as unsigned, because it sets neither isFloat nor
  // isSigned.
  if (!bitsFit || (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_INT &&
                   sampleFormat != SAMPLEFORMAT_IEEEFP && sampleFormat != SAMPLEFORMAT_VOID)) {
    failure = "cannot decode " + std::to_string(f.bits) + "-bit" +
              (f.isFloat ? " floating-point" : "") + " samples";
    return std::nullopt;
  }

  // A directory without the tag is read as most readers do: colour with three samples or more.
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &f.photometric)) {
    // For example, three untagged samples read as RGB, while two read as grey with one extra
    // channel.
    f.photometric = f.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  switch (f.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      f.model = Model::Grey;
      f.colourChannels = 1;
      break;
    case PHOTOMETRIC_PALETTE:
      f.model = Model::Palette;
      f.colourChannels = 1;
      break;
    case PHOTOMETRIC_RGB:
      f.model = Model::Rgb;
      f.colourChannels = 3;
      break;
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inkSet = INKSET_CMYK;
      TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
      if (inkSet != INKSET_CMYK) {
        failure = "cannot decode separations other than CMYK";
        return std::nullopt;
      }
      f.model = Model::Cmyk;
      f.colourChannels = 4;
      break;
    }
    case PHOTOMETRIC_YCBCR:
      f.model = Model::YCbCr;
      f.colourChannels = 3;
      TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &f.subX, &f.subY);
      break;
    case PHOTOMETRIC_CIELAB:
      f.model = Model::Lab;
      f.colourChannels = 3;
      break;
    default:
      failure = "cannot decode photometric interpretation " + std::to_string(f.photometric);
      return std::nullopt;
  }
  // For example, an RGB page with only two samples per pixel.
  if (f.samples < f.colourChannels) {
    failure = "cannot decode " + std::to_string(f.samples) + " samples per pixel";
    return std::nullopt;
  }
  if (f.isFloat && f.model != Model::Grey && f.model != Model::Rgb) {
    failure = "cannot decode floating-point samples of this colour model";
    return std::nullopt;
  }

  // The colour channels are kept; of the others, the first alpha channel is, the rest dropped.
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraTypes != nullptr) {
    // Extra sample i is sample colourChannels + i. The bound on `samples` keeps an over-long
    // ExtraSamples list from naming a sample that does not exist. Extras that are not picked are
    // never read later.
    for (int i = 0; i < extraCount && f.colourChannels + i < f.samples; ++i) {
      if (extraTypes[i] == EXTRASAMPLE_ASSOCALPHA || extraTypes[i] == EXTRASAMPLE_UNASSALPHA) {
        f.alpha = f.colourChannels + i;
        break;
      }
    }
  }

  f.tiled = TIFFIsTiled(tiff) != 0;
  if (f.tiled) {
    uint32_t tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &f.tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    f.bandRows = tileLength;
    // Tile widths in multiples of 16 put every tile's left edge on a byte boundary of the packed
    // row, which the byte offset in ReadBand needs.
    if (f.tileWidth == 0 || f.tileWidth % 16 != 0 || tileLength == 0) {
      failure = "cannot decode tiles of this size";
      return std::nullopt;
    }
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &f.bandRows);
  }
  // Makes every band at least one row, so the band loops always advance, and never taller than the
  // page. For example, a RowsPerStrip of 0 becomes 1, and a default that is larger than the page
  // becomes its height.
  f.bandRows = std::clamp<uint32_t>(f.bandRows, 1, f.height);
  return f;
}

// libtiff's RGBA reader gives exact colours for up to 8 bits per sample without extra channels
// (with them it premultiplies unassociated alpha into the colours).
bool RgbaReaderIsExact(TIFF* tiff, const PageFormat& f) {
  // Anything over 8 bits, signed, floating-point or with extra samples goes to DecodeSamples;
  // TIFFRGBAImageOK then decides whether libtiff's reader supports the photometric and
  // compression.
  if (f.isFloat || f.isSigned || f.bits > 8 || f.samples != f.colourChannels) return false;
  char message[1024];
  return TIFFRGBAImageOK(tiff, message) != 0;
}

// One plane of the page as stored: all samples when they are interleaved, else one sample.
struct Plane {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bandRows = 0;  // rows of this plane in a full band
  uint16_t samples = 1;
  uint64_t rowBytes = 0;
  std::vector<uint8_t> band;  // the band read last, rows packed at rowBytes
  std::vector<double> row;    // one row unpacked, `samples` values per pixel
};

// IEEE half precision: exponent 0 is subnormal, mantissa × 2^-24; otherwise (mantissa + 1024) ×
// 2^(exponent − 25). For example, 0x3C00 has exponent 15 and mantissa 0, giving 1024 × 2^-10 =
// 1.0.
double HalfToDouble(uint16_t half) {
  const int exponent = (half >> 10) & 0x1F;
  const int mantissa = half & 0x3FF;
  double value;
  if (exponent == 0) {
    value = std::ldexp(mantissa, -24);
  } else if (exponent == 31) {
    value = 0.0;  // infinities and NaNs carry no picture
  } else {
    value = std::ldexp(mantissa + 1024, exponent - 25);
  }
  return (half & 0x8000) != 0 ? -value : value;
}

template <typename T>
T Load(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Unpacks `count` samples of a packed row. Integers come out as 0 .. 2^bits - 1 (signed ones
// shifted up by half the range), floating-point samples as they are.
void Unpack(const PageFormat& f, const uint8_t* in, size_t count, double* out) {
  // Shifts signed samples into the unsigned range: for 8 bits, −128 becomes 0 and 127 becomes 255.
  const double signedOffset = f.isSigned ? std::ldexp(1.0, f.bits - 1) : 0.0;
  for (size_t i = 0; i < count; ++i) {
    double value;
    if (f.isFloat) {
      value = f.bits == 16   ? HalfToDouble(Load<uint16_t>(in + 2 * i))
              : f.bits == 32 ? Load<float>(in + 4 * i)
                             : Load<double>(in + 8 * i);
      out[i] = std::isfinite(value) ? value : 0.0;
      continue;
    }
    switch (f.bits) {
      case 8:
        value = f.isSigned ? static_cast<int8_t>(in[i]) : in[i];
        break;
      case 16:
        value = f.isSigned ? Load<int16_t>(in + 2 * i) : Load<uint16_t>(in + 2 * i);
        break;
      case 32:
        value = f.isSigned ? Load<int32_t>(in + 4 * i) : Load<uint32_t>(in + 4 * i);
        break;
      default: {
        // Fewer than 16 bits, most significant first, packed across byte boundaries.
        const uint64_t bit = static_cast<uint64_t>(i) * f.bits;
        uint32_t window = 0;
        const uint64_t firstByte = bit / 8;
        const uint64_t lastByte = (bit + f.bits - 1) / 8;
        for (uint64_t b = firstByte; b <= lastByte; ++b) window = window << 8 | in[b];
        const int shift = static_cast<int>((lastByte + 1) * 8 - (bit + f.bits));
        uint32_t raw = (window >> shift) & ((1u << f.bits) - 1);
        value = raw;
        // Two's-complement sign extension for signed samples of odd widths.
        if (f.isSigned && (raw >> (f.bits - 1)) != 0) value -= std::ldexp(1.0, f.bits);
      }
    }
    out[i] = value + signedOffset;
  }
}

// Reads the band of rows starting at full-resolution row `top`, from every plane.
bool ReadBand(TIFF* tiff, const PageFormat& f, uint32_t top, std::vector<Plane>& planes,
              std::vector<uint8_t>& tile) {
  for (size_t p = 0; p < planes.size(); ++p) {
    Plane& plane = planes[p];
    const uint32_t planeTop = top / (plane.height == f.height ? 1 : f.subY);
    const uint32_t rows = std::min(plane.bandRows, plane.height - planeTop);
    const uint64_t bytes = rows * plane.rowBytes;
    const auto sample = static_cast<uint16_t>(p);
    if (!f.tiled) {
      const tmsize_t got = TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, sample),
                                                plane.band.data(), static_cast<tmsize_t>(bytes));
      if (got < 0 || static_cast<uint64_t>(got) < bytes) return false;
      continue;
    }
    const uint64_t tileRowBytes = TIFFTileRowSize64(tiff);
    if (tileRowBytes == 0 || tileRowBytes * rows > tile.size()) return false;
    for (uint32_t left = 0; left < f.width; left += f.tileWidth) {
      if (TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, sample), tile.data(),
                              static_cast<tmsize_t>(tile.size())) < 0) {
        return false;
      }
      const uint64_t offset = static_cast<uint64_t>(left) * plane.samples * f.bits / 8;
      const uint64_t length = std::min(tileRowBytes, plane.rowBytes - offset);
      for (uint32_t r = 0; r < rows; ++r) {
        std::memcpy(plane.band.data() + r * plane.rowBytes + offset, tile.data() + r * tileRowBytes,
                    static_cast<size_t>(length));
      }
    }
  }
  return true;
}

// The page's colour map as 0..1 values; maps written with 8-bit values (a common mistake that
// libtiff's reader tolerates too) are read as such.
struct ColourMap {
  std::vector<double> red, green, blue;
};

// A colour map has 2^bits entries per channel. When every entry is below 256, the map is taken as
// 8-bit and scaled by 255, so both 255 in such a map and 65535 in a 16-bit map give 1.0.
std::optional<ColourMap> ReadColourMap(TIFF* tiff, uint16_t bits) {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (bits > 16 || !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || red == nullptr ||
      green == nullptr || blue == nullptr) {
    return std::nullopt;
  }
  const size_t size = size_t{1} << bits;
  bool eightBit = true;
  for (size_t i = 0; i < size && eightBit; ++i) {
    eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
  }
  const double scale = eightBit ? 255.0 : 65535.0;
  ColourMap map;
  for (size_t i = 0; i < size; ++i) {
    map.red.push_back(red[i] / scale);
    map.green.push_back(green[i] / scale);
    map.blue.push_back(blue[i] / scale);
  }
  return map;
}

// YCbCr codes to RGB, with the page's coefficients and reference black and white.
struct YCbCrToRgb {
  // Defaults are the Rec. 601 luma weights and the TIFF default reference black and white for
  // 8-bit codes.
  double lumaRed = 0.299, lumaGreen = 0.587, lumaBlue = 0.114;
  double reference[6] = {0, 255, 128, 255, 128, 255};

  void Read(TIFF* tiff) {
    float* coefficients = nullptr;
    float* blackWhite = nullptr;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRCOEFFICIENTS, &coefficients) &&
        coefficients != nullptr && coefficients[1] != 0) {
      lumaRed = coefficients[0];
      lumaGreen = coefficients[1];
      lumaBlue = coefficients[2];
    }
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_REFERENCEBLACKWHITE, &blackWhite) &&
        blackWhite != nullptr) {
      std::copy(blackWhite, blackWhite + 6, reference);
    }
  }

  // Codes of `maximum` full scale in, 0..1 out.
  void Convert(double y, double cb, double cr, double maximum, double* rgb) const {
    // Maps a code from its reference black..white span onto 0..range; a zero span yields 0 rather
    // than a division by zero. With the defaults, Y 255 becomes `maximum` and Cb 128 becomes 0.
    const auto scaled = [&](double code, int i, double range) {
      const double span = reference[2 * i + 1] - reference[2 * i];
      return span == 0 ? 0.0 : (code - reference[2 * i]) * range / span;
    };
    const double luma = scaled(y, 0, maximum);
    const double blueDiff = scaled(cb, 1, maximum / 2);
    const double redDiff = scaled(cr, 2, maximum / 2);
    // The inverse of the luma/colour-difference split. Y at full scale with Cb = Cr = 128 gives
    // red = green = blue = maximum, which is white (1, 1, 1) after the division below.
    const double red = luma + redDiff * (2 - 2 * lumaRed);
    const double blue = luma + blueDiff * (2 - 2 * lumaBlue);
    const double green = (luma - lumaBlue * blue - lumaRed * red) / lumaGreen;
    rgb[0] = red / maximum;
    rgb[1] = green / maximum;
    rgb[2] = blue / maximum;
  }
};

// The bitmap a page of this format becomes, as FreeImage would make it.
enum class Target { Grey8, Rgb24, Rgba32, Grey16, Rgb16, Rgba16, GreyFloat, RgbFloat };

// Float pages become float bitmaps, and their alpha is not written. Grey or RGB over 8 bits
// becomes 16 bits per channel. Any alpha makes the target RGBA, even for grey, whose value is then
// copied into all three colours. Palette, YCbCr, CMYK and Lab pages are 8-bit RGB. For example,
// 16-bit grey with alpha becomes Rgba16.
Target TargetFor(const PageFormat& f) {
  const bool alpha = f.alpha >= 0;
  if (f.isFloat) return f.model == Model::Grey ? Target::GreyFloat : Target::RgbFloat;
  if (f.bits > 8 && (f.model == Model::Grey || f.model == Model::Rgb)) {
    return alpha ? Target::Rgba16 : f.model == Model::Grey ? Target::Grey16 : Target::Rgb16;
  }
  if (alpha) return Target::Rgba32;
  return f.model == Model::Grey ? Target::Grey8 : Target::Rgb24;
}

Bitmap AllocateTarget(Target target, const PageFormat& f) {
  const int width = static_cast<int>(f.width);
  const int height = static_cast<int>(f.height);
  switch (target) {
    case Target::Grey8:
      return AllocateGrey(width, height);
    case Target::Rgb24:
      return Adopt(FreeImage_Allocate(width, height, 24));
    case Target::Rgba32:
      return Adopt(FreeImage_Allocate(width, height, 32));
    case Target::Grey16:
      return Adopt(FreeImage_AllocateT(FIT_UINT16, width, height));
    case Target::Rgb16:
      return Adopt(FreeImage_AllocateT(FIT_RGB16, width, height));
    case Target::Rgba16:
      return Adopt(FreeImage_AllocateT(FIT_RGBA16, width, height));
    case Target::GreyFloat:
      return Adopt(FreeImage_AllocateT(FIT_FLOAT, width, height));
    case Target::RgbFloat:
      return Adopt(FreeImage_AllocateT(FIT_RGBF, width, height));
  }
  return nullptr;
}

// Writes one row of pixels: `colour` holds 1 or 3 values per pixel (0..1, or as they are for
// floating-point targets), `alpha` one per pixel when the target has alpha.
void WriteRow(Target target, BYTE* line, uint32_t width, const double* colour,
              const double* alpha) {
  // Clamps to 0..1 and rounds, so 0.5 becomes lround(127.5) = 128.
  const auto byte = [](double v) {
    return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  };
  const auto word = [](double v) {
    return static_cast<WORD>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
  };
  for (uint32_t x = 0; x < width; ++x) {
    // Grey targets take one value per pixel and all others take three; for grey with alpha,
    // DecodeSamples has already filled all three.
    const double* c =
        colour + (target == Target::Grey8 || target == Target::Grey16 || target == Target::GreyFloat
                      ? x
                      : 3 * x);
    switch (target) {
      case Target::Grey8:
        line[x] = byte(c[0]);
        break;
      case Target::Rgb24:
      case Target::Rgba32: {
        const int step = target == Target::Rgb24 ? 3 : 4;
        // The FI_RGBA_* offsets give FreeImage's byte order within a pixel.
        BYTE* pixel = line + step * x;
        pixel[FI_RGBA_RED] = byte(c[0]);
        pixel[FI_RGBA_GREEN] = byte(c[1]);
        pixel[FI_RGBA_BLUE] = byte(c[2]);
        if (step == 4) pixel[FI_RGBA_ALPHA] = byte(alpha[x]);
        break;
      }
      case Target::Grey16:
        reinterpret_cast<WORD*>(line)[x] = word(c[0]);
        break;
      case Target::Rgb16: {
        FIRGB16& pixel = reinterpret_cast<FIRGB16*>(line)[x];
        pixel = {word(c[0]), word(c[1]), word(c[2])};
        break;
      }
      case Target::Rgba16: {
        FIRGBA16& pixel = reinterpret_cast<FIRGBA16*>(line)[x];
        // Grey with alpha has one colour value per pixel.
        pixel = {word(c[0]), word(c[1]), word(c[2]), word(alpha[x])};
        break;
      }
      case Target::GreyFloat:
        reinterpret_cast<float*>(line)[x] = static_cast<float>(c[0]);
        break;
      case Target::RgbFloat: {
        FIRGBF& pixel = reinterpret_cast<FIRGBF*>(line)[x];
        pixel = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
        break;
      }
    }
  }
}

struct RgbaImageEnd {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Nothing when the reader turns the page down after all (it accepts separate subsampled YCbCr
// planes at first, for one).
std::optional<LibtiffDecode> DecodeWithRgbaReader(TIFF* tiff, const PageFormat& f) {
  char message[1024] = {};
  TIFFRGBAImage reader{};
  if (!TIFFRGBAImageBegin(&reader, tiff, 0, message)) return std::nullopt;
  const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&reader);
  // Rows in the order they are stored: the page's orientation is applied later, the same way
  // for every decoder.
  reader.req_orientation = reader.orientation;

  const bool grey = f.model == Model::Grey;
  Bitmap image = AllocateTarget(grey ? Target::Grey8 : Target::Rgb24, f);
  std::vector<uint32_t> raster;
  const auto rasterSize = Multiply(f.width, f.bandRows);
  // The raster holds one band, width × bandRows pixels, which bounds memory whatever the page
  // height.
  if (!image || !rasterSize || !Allocate(raster, *rasterSize)) return Failed("out of memory");
  for (uint32_t top = 0; top < f.height; top += f.bandRows) {
    const uint32_t rows = std::min(f.bandRows, f.height - top);
    reader.row_offset = static_cast<int>(top);
    reader.col_offset = 0;
    if (!TIFFRGBAImageGet(&reader, raster.data(), f.width, rows)) {
      return Failed("unreadable data");
    }
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t* in = raster.data() + static_cast<size_t>(r) * f.width;
      // The raster lists rows top-down, so row top + r of the page is FreeImage line height − 1 −
      // (top + r).
      BYTE* line = FreeImage_GetScanLine(image.get(), static_cast<int>(f.height - 1 - (top + r)));
      for (uint32_t x = 0; x < f.width; ++x) {
        if (grey) {
          line[x] = static_cast<BYTE>(TIFFGetR(in[x]));
        } else {
          line[3 * x + FI_RGBA_RED] = static_cast<BYTE>(TIFFGetR(in[x]));
          line[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>(TIFFGetG(in[x]));
          line[3 * x + FI_RGBA_BLUE] = static_cast<BYTE>(TIFFGetB(in[x]));
        }
      }
    }
  }
  return LibtiffDecode{std::move(image), {}};
}

// Decodes any page ReadFormat accepts, unpacking and converting pixels itself. `throughProfile`
// tells it to convert CMYK or Lab colours through the page's own ICC profile.
LibtiffDecode DecodeSamples(TIFF* tiff, const PageFormat& f, const TiffPageTags& tags,
                            bool throughProfile) {
  // Subsampled chroma is read here only as separate, stripped 8-bit planes. Bands must start on
  // chroma row boundaries; for example, with subY 2 a 16-row strip holds 8 chroma rows.
  const bool chromaSubsampled = f.model == Model::YCbCr && (f.subX != 1 || f.subY != 1);
  if (chromaSubsampled) {
    // Interleaved subsampled blocks are libtiff's RGBA reader's business; separate planes are
    // read here, as long as bands hold whole chroma rows.
    const bool usable = f.separate && !f.tiled && f.bits == 8 &&
                        (f.subX == 1 || f.subX == 2 || f.subX == 4) &&
                        (f.subY == 1 || f.subY == 2 || f.subY == 4) &&
                        (f.bandRows % f.subY == 0 || f.bandRows == f.height);
    if (!usable) return Failed("cannot decode this YCbCr layout");
  } else if (f.model == Model::YCbCr && f.bits != 8) {
    return Failed("cannot decode YCbCr of " + std::to_string(f.bits) + " bits");
  }
  if (f.model == Model::Lab && f.bits != 8 && f.bits != 16) {
    return Failed("cannot decode Lab of " + std::to_string(f.bits) + " bits");
  }

  std::optional<ColourMap> colourMap;
  if (f.model == Model::Palette) {
    colourMap = ReadColourMap(tiff, f.bits);
    if (!colourMap) return Failed("cannot decode a palette page without colour map");
  }
  YCbCrToRgb ycbcr;
  if (f.model == Model::YCbCr) ycbcr.Read(tiff);
  std::unique_ptr<SrgbConversion> profile;
  // Lab always goes through LittleCMS: through the page's profile when it fits, otherwise through
  // plain D50 Lab (an empty span). CMYK without a usable profile leaves `profile` null and falls
  // back to the plain formula below.
  if (throughProfile || f.model == Model::Lab) {
    profile = SrgbConversion::Create(
        f.model == Model::Cmyk ? ProfileSpace::Cmyk : ProfileSpace::Lab,
        throughProfile ? std::span<const uint8_t>(tags.iccProfile) : std::span<const uint8_t>());
    if (!profile && f.model == Model::Lab) return Failed("cannot convert the Lab colours");
  }

  // The planes and their band buffers.
  std::vector<Plane> planes(f.separate ? f.samples : 1);
  for (size_t p = 0; p < planes.size(); ++p) {
    Plane& plane = planes[p];
    // Planes 1 and 2 carry the subsampled chroma, with sizes rounded up: a width of 101 with subX
    // 2 gives 51.
    const bool chroma = chromaSubsampled && p > 0;
    plane.width = chroma ? (f.width + f.subX - 1) / f.subX : f.width;
    plane.height = chroma ? (f.height + f.subY - 1) / f.subY : f.height;
    plane.bandRows = chroma ? (f.bandRows + f.subY - 1) / f.subY : f.bandRows;
    plane.samples = f.separate ? 1 : f.samples;
    const uint64_t rowBits = uint64_t{plane.width} * plane.samples * f.bits;
    // Rows start on a byte boundary: 10 one-bit pixels take 10 bits, so 2 bytes.
    plane.rowBytes = rowBits / 8 + (rowBits % 8 != 0);
    const auto bandBytes = Multiply(plane.rowBytes, plane.bandRows);
    if (!bandBytes || !Allocate(plane.band, *bandBytes) ||
        !Allocate(plane.row, uint64_t{plane.width} * plane.samples)) {
      return Failed("out of memory");
    }
  }
  std::vector<uint8_t> tile;
  if (f.tiled && !Allocate(tile, TIFFTileSize64(tiff))) return Failed("out of memory");
  if (f.tiled && tile.empty()) return Failed("unreadable data");

  const Target target = TargetFor(f);
  Bitmap image = AllocateTarget(target, f);
  const int colourOut =
      target == Target::Grey8 || target == Target::Grey16 || target == Target::GreyFloat ? 1 : 3;
  // `colour` always leaves room for three values per pixel; `deviceValues` leaves room for four
  // CMYK inks, or three Lab values, before LittleCMS.
  std::vector<double> colour, alpha, deviceValues;
  if (!image || !Allocate(colour, uint64_t{f.width} * 3) || !Allocate(alpha, f.width) ||
      !Allocate(deviceValues, uint64_t{f.width} * 4)) {
    return Failed("out of memory");
  }

  // Integer full scale is 2^bits − 1 (8 bits give 255, 12 give 4095); float samples are used as
  // they are.
  const double maximum = f.isFloat ? 1.0 : std::ldexp(1.0, f.bits) - 1.0;
  const auto normal = [&](double v) { return f.isFloat ? v : v / maximum; };
  for (uint32_t top = 0; top < f.height; top += f.bandRows) {
    if (!ReadBand(tiff, f, top, planes, tile)) return Failed("unreadable data");
    const uint32_t rows = std::min(f.bandRows, f.height - top);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t y = top + r;
      for (Plane& plane : planes) {
        // A chroma row within the band is r / subY, which is valid because each band starts on a
        // chroma row.
        const uint32_t planeRow = plane.height == f.height ? r : r / f.subY;
        Unpack(f, plane.band.data() + planeRow * plane.rowBytes, plane.row.size(),
               plane.row.data());
      }
      // Sample `s` of pixel `x`, chroma planes read at their own resolution.
      const auto sample = [&](uint32_t x, int s) {
        // Interleaved: sample s of pixel x sits at x × samples + s. Separate: plane s, with chroma
        // indexed at x / subX.
        if (!f.separate) return planes[0].row[static_cast<size_t>(x) * f.samples + s];
        const Plane& plane = planes[s];
        return plane.row[plane.width == f.width ? x : x / f.subX];
      };
      for (uint32_t x = 0; x < f.width; ++x) {
        double* out = colour.data() + static_cast<size_t>(x) * colourOut;
        // Alpha is clamped here; float colour is left unclamped for the float targets.
        if (f.alpha >= 0) alpha[x] = std::clamp(normal(sample(x, f.alpha)), 0.0, 1.0);
        switch (f.model) {
          case Model::Grey:
            out[0] = normal(sample(x, 0));
            if (f.photometric == PHOTOMETRIC_MINISWHITE) out[0] = 1.0 - out[0];
            if (colourOut == 3) out[1] = out[2] = out[0];
            break;
          case Model::Palette: {
            // The raw sample is the palette index, clamped to the map so that a stray index cannot
            // read past it.
            const auto index = static_cast<size_t>(
                std::clamp(sample(x, 0), 0.0, static_cast<double>(colourMap->red.size() - 1)));
            out[0] = colourMap->red[index];
            out[1] = colourMap->green[index];
            out[2] = colourMap->blue[index];
            break;
          }
          case Model::Rgb:
            for (int c = 0; c < 3; ++c) out[c] = normal(sample(x, c));
            break;
          case Model::YCbCr:
            ycbcr.Convert(sample(x, 0), sample(x, 1), sample(x, 2), maximum, out);
            break;
          case Model::Cmyk:
            if (profile) {
              // Inks as 0..100 percent, the range Convert expects.
              for (int c = 0; c < 4; ++c) deviceValues[4 * x + c] = 100.0 * normal(sample(x, c));
            } else {
              // No profile: the plain conversion FreeImage applies to CMYK pages.
              const double black = 1.0 - normal(sample(x, 3));
              for (int c = 0; c < 3; ++c) out[c] = (1.0 - normal(sample(x, c))) * black;
            }
            break;
          case Model::Lab: {
            // a* and b* are signed whatever SampleFormat says.
            const double half = std::ldexp(1.0, f.bits - 1);
            const auto chroma = [&](double v) {
              if (!f.isSigned && v >= half) v -= 2 * half;
              if (f.isSigned) v -= half;
              return f.bits == 16 ? v / 256.0 : v;
            };
            deviceValues[3 * x] = 100.0 * normal(sample(x, 0));
            deviceValues[3 * x + 1] = chroma(sample(x, 1));
            deviceValues[3 * x + 2] = chroma(sample(x, 2));
            break;
          }
        }
      }
      // Fills `colour` from the row's device values; `profile` exists only for CMYK and Lab pages.
      if (profile) profile->Convert(deviceValues.data(), colour.data(), f.width);
      WriteRow(target, FreeImage_GetScanLine(image.get(), static_cast<int>(f.height - 1 - y)),
               f.width, colour.data(), alpha.data());
    }
  }
  return {std::move(image), {}};
}

}  // namespace

// A profile counts only when its header space matches the page: a CMYK page carrying an RGB
// profile, for one, is decoded without it.
bool NeedsProfileConversion(const TiffPageTags& tags) {
  const ProfileSpace space = ProfileSpaceOf(tags.iccProfile);
  return (tags.photometric == PHOTOMETRIC_SEPARATED && space == ProfileSpace::Cmyk) ||
         (tags.photometric == PHOTOMETRIC_CIELAB && space == ProfileSpace::Lab);
}

LibtiffDecode DecodeWithLibtiff(TIFF* tiff, const TiffPageTags& tags) {
  std::string failure;
  const std::optional<PageFormat> format = ReadFormat(tiff, failure);
  if (!format) return Failed(failure);
  const bool throughProfile = NeedsProfileConversion(tags);
  std::optional<LibtiffDecode> byRgbaReader;
  // Nothing back from the RGBA reader (it turned the page down at Begin) sends the page to
  // DecodeSamples; a failure reported by that reader is returned as it is.
  if (!throughProfile && RgbaReaderIsExact(tiff, *format)) {
    byRgbaReader = DecodeWithRgbaReader(tiff, *format);
  }
  LibtiffDecode decoded =
      byRgbaReader ? std::move(*byRgbaReader) : DecodeSamples(tiff, *format, tags, throughProfile);
  // Grey and colour pages keep their own profile; CMYK and Lab ones are sRGB now.
  const bool deviceColours = format->model == Model::Cmyk || format->model == Model::Lab;
  // Grey, palette, RGB and YCbCr pages carry their own profile onto the bitmap; CMYK and Lab pages
  // are already converted, so theirs is not attached.
  if (decoded.image && !deviceColours && !tags.iccProfile.empty()) {
    FreeImage_CreateICCProfile(decoded.image.get(), const_cast<uint8_t*>(tags.iccProfile.data()),
                               static_cast<long>(tags.iccProfile.size()));
  }
  return decoded;
}

}  // namespace pictorix
