#include "engine/streaming_jpeg.h"

#include <FreeImage.h>
#include <fcntl.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "engine/colour_profile.h"
#include "engine/image_library.h"
#include "engine/output_depth.h"
#include "engine/output_file.h"

namespace pictorix {
namespace {

// A strip or a row of tiles is read at once when it takes no more than this; a page stored as
// fewer, larger strips is read a row at a time.
constexpr uint64_t kMaxBandBytes = uint64_t{64} << 20;
// How much of a streamed output is written before its writing to the disk is started.
constexpr uint64_t kWriteBehindBytes = uint64_t{8} << 20;
// Beyond this libjpeg refuses a picture, and the whole-picture path reports its own failure.
constexpr uint32_t kMaxJpegSide = JPEG_MAX_DIMENSION;

// FreeImage's save flags for JPEG that the streaming encoder reproduces: the quality, one chroma
// subsampling, and baseline. Progressive and optimised files need every coefficient of the
// picture before the first byte is written, so they stay with the whole-picture path.
constexpr int kQualityMask = 0x7F;
constexpr int kChromaFlags =
    JPEG_SUBSAMPLING_411 | JPEG_SUBSAMPLING_420 | JPEG_SUBSAMPLING_422 | JPEG_SUBSAMPLING_444;
constexpr int kStreamableFlags = kQualityMask | kChromaFlags | JPEG_BASELINE;

// Stages that pass the page through unchanged under `settings`: only then is the output a
// function of the decoded rows alone.
bool StagesPassThrough(const Settings& s) {
  const bool rotates = s.doImageRotation != 0 && s.imageRotation >= 1 && s.imageRotation <= 359;
  return !rotates && s.doImageResize == 0 && s.doImageFlipHorizontal == 0 &&
         s.doImageFlipVertical == 0 && s.doImageColorCorrection == 0 && s.doImageGreyscale == 0 &&
         s.doImageThreshold == 0 && s.doImageDither == 0 && s.doFrame == 0 && s.doWatermark == 0;
}

bool HasTag(TIFF* tiff, ttag_t tag) {
  // Every tag asked for here is a counted array (or an array of offsets).
  uint32_t count = 0;
  void* data = nullptr;
  if (tag == TIFFTAG_SUBIFD) {
    uint16_t subCount = 0;
    return TIFFGetField(tiff, tag, &subCount, &data) != 0 && subCount > 0;
  }
  return TIFFGetField(tiff, tag, &count, &data) != 0 && count > 0;
}

std::optional<StreamedLayout> LayoutOf(uint16_t photometric, uint16_t samples, uint16_t bits,
                                       uint16_t extraSamples) {
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  if (grey && samples == 1 && extraSamples == 0) {
    if (bits == 1) return StreamedLayout::Bilevel;
    if (bits == 8) return StreamedLayout::Grey8;
    // FreeImage reads a 16-bit min-is-white page as min-is-black; that stays its business.
    if (bits == 16 && photometric == PHOTOMETRIC_MINISBLACK) return StreamedLayout::Grey16;
    return std::nullopt;
  }
  if (photometric != PHOTOMETRIC_RGB) return std::nullopt;
  if (samples == 3 && extraSamples == 0) {
    if (bits == 8) return StreamedLayout::Rgb8;
    if (bits == 16) return StreamedLayout::Rgb16;
  }
  if (samples == 4 && extraSamples == 1) {
    if (bits == 8) return StreamedLayout::Rgba8;
    if (bits == 16) return StreamedLayout::Rgba16;
  }
  return std::nullopt;
}

int SourceDepthOf(StreamedLayout layout) {
  switch (layout) {
    case StreamedLayout::Bilevel:
      return 1;
    case StreamedLayout::Grey8:
      return 8;
    case StreamedLayout::Grey16:
      return 16;
    case StreamedLayout::Rgb8:
      return 24;
    case StreamedLayout::Rgba8:
      return 32;
    case StreamedLayout::Rgb16:
      return 48;
    case StreamedLayout::Rgba16:
      return 64;
  }
  return 0;
}

bool IsGrey(StreamedLayout layout) {
  return layout == StreamedLayout::Bilevel || layout == StreamedLayout::Grey8 ||
         layout == StreamedLayout::Grey16;
}

// The page's resolution in dots per metre as the TIFF loader gives it to the bitmap: 300 dpi
// when the page names none, inches when it names no unit; then the JFIF density the JPEG writer
// rounds that to. Nothing for values whose conversion the loader leaves undefined.
std::optional<std::array<uint16_t, 2>> JfifDensity(TIFF* tiff) {
  float resolution[2] = {300.0f, 300.0f};
  uint16_t unit = RESUNIT_INCH;
  TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolution[0]);
  TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolution[1]);
  if (unit == RESUNIT_NONE && resolution[0] > 0.0f && resolution[1] > 0.0f) unit = RESUNIT_INCH;
  if (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER) return std::nullopt;
  std::array<uint16_t, 2> density{};
  for (int i = 0; i < 2; ++i) {
    const double perMetre =
        unit == RESUNIT_INCH ? resolution[i] / 0.0254000 + 0.5 : resolution[i] * 100.0 + 0.5;
    if (!std::isfinite(perMetre) || perMetre < 0.0 || perMetre >= 4294967296.0) {
      return std::nullopt;
    }
    const double dpi = 0.5 + 0.0254 * static_cast<unsigned>(perMetre);
    if (dpi >= 65536.0) return std::nullopt;
    density[static_cast<size_t>(i)] = static_cast<uint16_t>(dpi);
  }
  return density;
}

// Sets `plan`'s encoder settings from the output format's save flags; false when the flags ask
// for what the streaming encoder does not do.
bool TakeSaveFlags(int32_t flags, StreamingPlan& plan) {
  if ((flags & ~kStreamableFlags) != 0) return false;
  const int quality = flags & kQualityMask;
  if (quality < 1 || quality > 100) return false;
  plan.quality = quality;
  const int chroma = flags & kChromaFlags;
  // libjpeg's own default when none is named: 2 x 2.
  plan.lumaH = 2;
  plan.lumaV = 2;
  switch (chroma) {
    case 0:
    case JPEG_SUBSAMPLING_420:
      break;
    case JPEG_SUBSAMPLING_411:
      plan.lumaH = 4;
      plan.lumaV = 1;
      break;
    case JPEG_SUBSAMPLING_422:
      plan.lumaV = 1;
      break;
    case JPEG_SUBSAMPLING_444:
      plan.lumaH = 1;
      plan.lumaV = 1;
      break;
    default:
      return false;  // more than one named
  }
  // Baseline files leave out the JFIF marker and every marker taken from the page.
  plan.baseline = (flags & JPEG_BASELINE) != 0;
  return true;
}

// The rows of the page libtiff holds now, top to bottom, a strip or a row of tiles at a time.
class RowReader {
 public:
  RowReader(TIFF* tiff, const StreamingPlan& plan)
      : tiff_(tiff), width_(plan.width), height_(plan.height) {}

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

// Turns decoded rows into the rows the encoder takes, as the depth rule converts the page.
class RowConverter {
 public:
  RowConverter(const StreamingPlan& plan, const std::array<uint8_t, 65536>* stretch)
      : plan_(plan),
        stretch_(stretch),
        grey_((uint64_t{plan.width} + 7) / 8 * 8),
        out_(plan.greyOutput ? 0 : uint64_t{plan.width} * 3) {
    // The loader's palette: bit 1 is white on min-is-black pages, black on min-is-white.
    const uint8_t one = plan.minIsWhite ? 0 : 255;
    for (int byte = 0; byte < 256; ++byte) {
      for (int bit = 0; bit < 8; ++bit) {
        bits_[static_cast<size_t>(byte)][static_cast<size_t>(bit)] =
            (byte & (0x80 >> bit)) != 0 ? one : static_cast<uint8_t>(255 - one);
      }
    }
  }

  const uint8_t* Convert(const uint8_t* in) {
    const uint32_t width = plan_.width;
    const auto* wide = reinterpret_cast<const uint16_t*>(in);
    const uint8_t* grey = grey_.data();
    switch (plan_.layout) {
      case StreamedLayout::Bilevel:
        for (uint32_t i = 0; i < (width + 7) / 8; ++i) std::memcpy(&grey_[8 * i], &bits_[in[i]], 8);
        break;
      case StreamedLayout::Grey8:
        if (!plan_.minIsWhite) {
          grey = in;
          break;
        }
        for (uint32_t x = 0; x < width; ++x) grey_[x] = static_cast<uint8_t>(255 - in[x]);
        break;
      case StreamedLayout::Grey16:
        for (uint32_t x = 0; x < width; ++x) grey_[x] = (*stretch_)[wide[x]];
        break;
      case StreamedLayout::Rgb8:
        return in;
      case StreamedLayout::Rgba8:
        for (uint32_t x = 0; x < width; ++x) std::memcpy(&out_[3 * x], in + 4 * x, 3);
        return out_.data();
      case StreamedLayout::Rgb16:
      case StreamedLayout::Rgba16: {
        const uint32_t step = plan_.layout == StreamedLayout::Rgb16 ? 3 : 4;
        for (uint32_t x = 0; x < width; ++x) {
          for (uint32_t c = 0; c < 3; ++c) {
            out_[3 * x + c] = static_cast<uint8_t>(wide[step * x + c] >> 8);
          }
        }
        return out_.data();
      }
    }
    if (plan_.greyOutput) return grey;
    // Grey brought to 24 bits: the value repeated into R, G and B.
    for (uint32_t x = 0; x < width; ++x) out_[3 * x] = out_[3 * x + 1] = out_[3 * x + 2] = grey[x];
    return out_.data();
  }

 private:
  const StreamingPlan& plan_;
  const std::array<uint8_t, 65536>* stretch_;
  std::array<std::array<uint8_t, 8>, 256> bits_{};  // a bilevel byte as eight grey values
  std::vector<uint8_t> grey_;
  std::vector<uint8_t> out_;
};

// 16-bit grey is stretched to 8 bits over the page's own values as FreeImage's standard-type
// conversion does it, quirks included: the lowest value counts as at most 255 and the highest as
// at least 0, and a page of one value is taken to span 0..255.
bool BuildStretch(RowReader& rows, const StreamingPlan& plan, std::array<uint8_t, 65536>& table) {
  uint16_t low = 255;
  uint16_t high = 0;
  for (uint32_t y = 0; y < plan.height; ++y) {
    const uint8_t* row = rows.Row(y);
    if (row == nullptr) return false;
    const auto* values = reinterpret_cast<const uint16_t*>(row);
    const auto [rowLow, rowHigh] = std::minmax_element(values, values + plan.width);
    low = std::min(low, *rowLow);
    high = std::max(high, *rowHigh);
  }
  if (high == low) {
    low = 0;
    high = 255;
  }
  const double scale = 255 / static_cast<double>(high - low);
  for (uint32_t v = 0; v < table.size(); ++v) {
    table[v] = v < low ? 0 : static_cast<uint8_t>(scale * static_cast<int>(v - low) + 0.5);
  }
  return true;
}

// libjpeg's way out of an error is a long jump back into Encode.
struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void LeaveEncoder(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

// The encoder's output: straight into the file, every write checked.
struct FileDestination {
  jpeg_destination_mgr manager{};
  int fd = -1;
  int problem = 0;  // errno of a failed write
  uint64_t written = 0;
  uint64_t handedToDisk = 0;  // the bytes whose writing to the disk has been started
  std::array<JOCTET, 1 << 16> buffer{};
};

void StartDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<FileDestination*>(info->dest);
  destination->manager.next_output_byte = destination->buffer.data();
  destination->manager.free_in_buffer = destination->buffer.size();
}

boolean FlushFullBuffer(j_compress_ptr info) {
  auto* destination = reinterpret_cast<FileDestination*>(info->dest);
  if (!WriteAll(destination->fd, destination->buffer.data(), destination->buffer.size())) {
    destination->problem = errno;
    ERREXIT(info, JERR_FILE_WRITE);
  }
  // The file is flushed before it takes its name; starting to write it out now, while the rest
  // is still being encoded, leaves little for that flush to wait for. Failures show there.
  destination->written += destination->buffer.size();
  if (destination->written - destination->handedToDisk >= kWriteBehindBytes) {
    sync_file_range(destination->fd, static_cast<off64_t>(destination->handedToDisk),
                    static_cast<off64_t>(destination->written - destination->handedToDisk),
                    SYNC_FILE_RANGE_WRITE);
    destination->handedToDisk = destination->written;
  }
  StartDestination(info);
  return TRUE;
}

void FlushRest(j_compress_ptr info) {
  auto* destination = reinterpret_cast<FileDestination*>(info->dest);
  const size_t used = destination->buffer.size() - destination->manager.free_in_buffer;
  if (!WriteAll(destination->fd, destination->buffer.data(), used)) {
    destination->problem = errno;
    ERREXIT(info, JERR_FILE_WRITE);
  }
}

enum class EncodeEnd { Done, RowUnreadable, EncoderFailed };

// No object with a destructor lives in this frame: libjpeg leaves it by a long jump. `info`
// starts zeroed, so that destroying it is safe however far this got.
EncodeEnd Encode(jpeg_compress_struct* info, JpegErrors* errors, FileDestination* destination,
                 const StreamingPlan* plan, RowReader* rows, RowConverter* converter) {
  info->err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = LeaveEncoder;
  errors->manager.output_message = IgnoreMessage;
  if (setjmp(errors->jump) != 0) return EncodeEnd::EncoderFailed;
  jpeg_create_compress(info);
  destination->manager.init_destination = StartDestination;
  destination->manager.empty_output_buffer = FlushFullBuffer;
  destination->manager.term_destination = FlushRest;
  info->dest = &destination->manager;
  info->image_width = plan->width;
  info->image_height = plan->height;
  info->input_components = plan->greyOutput ? 1 : 3;
  info->in_color_space = plan->greyOutput ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(info);
  info->density_unit = 1;
  info->X_density = plan->densityX;
  info->Y_density = plan->densityY;
  if (plan->baseline) {
    info->write_JFIF_header = FALSE;
    info->write_Adobe_marker = FALSE;
  }
  if (!plan->greyOutput) {
    info->comp_info[0].h_samp_factor = plan->lumaH;
    info->comp_info[0].v_samp_factor = plan->lumaV;
    for (int c = 1; c < 3; ++c) {
      info->comp_info[c].h_samp_factor = 1;
      info->comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_set_quality(info, plan->quality, TRUE);
  jpeg_start_compress(info, TRUE);
  if (!plan->iccProfile.empty()) {
    jpeg_write_icc_profile(info, plan->iccProfile.data(),
                           static_cast<unsigned>(plan->iccProfile.size()));
  }
  while (info->next_scanline < info->image_height) {
    const uint8_t* decoded = rows->Row(info->next_scanline);
    if (decoded == nullptr) return EncodeEnd::RowUnreadable;
    JSAMPROW row = const_cast<JSAMPROW>(converter->Convert(decoded));
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  return EncodeEnd::Done;
}

struct CompressorCloser {
  void operator()(jpeg_compress_struct* info) const { jpeg_destroy_compress(info); }
};

}  // namespace

std::optional<StreamingPlan> PlanStreaming(TIFF* tiff, const TiffPageTags& tags,
                                           uint16_t compression, const Settings& settings,
                                           const RunState& state) {
  if (tiff == nullptr || state.streamingMinPixels <= 0) return std::nullopt;
  if (uint64_t{tags.width} * tags.height < static_cast<uint64_t>(state.streamingMinPixels)) {
    return std::nullopt;
  }
  if (tags.width > kMaxJpegSide || tags.height > kMaxJpegSide) return std::nullopt;
  if (state.formatId != FIF_JPEG || !StagesPassThrough(settings)) return std::nullopt;
  // Old-style JPEG pages are decoded from their embedded stream instead.
  if (compression == kOldStyleJpegCompression) return std::nullopt;

  uint16_t photometric = 0;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
  TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  if (planar != PLANARCONFIG_CONTIG || sampleFormat != SAMPLEFORMAT_UINT ||
      orientation != ORIENTATION_TOPLEFT) {
    return std::nullopt;
  }
  // What the loader would attach and the JPEG writer copy beyond the ICC profile.
  if (HasTag(tiff, TIFFTAG_XMLPACKET) || HasTag(tiff, TIFFTAG_RICHTIFFIPTC) ||
      HasTag(tiff, TIFFTAG_PHOTOSHOP) || HasTag(tiff, TIFFTAG_SUBIFD)) {
    return std::nullopt;
  }
  const std::optional<StreamedLayout> layout =
      LayoutOf(photometric, tags.samplesPerPixel, tags.bitsPerSample, extraCount);
  if (!layout) return std::nullopt;

  StreamingPlan plan;
  plan.layout = *layout;
  plan.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
  plan.width = tags.width;
  plan.height = tags.height;
  plan.sourceDepth = SourceDepthOf(*layout);
  // The depth rule: grey pages end as 8-bit grey or 24-bit RGB, colour pages as 24-bit RGB
  // only; a page that the rule would bring to anything else is left to it.
  const int depth = OutputDepthFor(state, plan.sourceDepth);
  if (depth == 24) {
    plan.greyOutput = false;
  } else if (depth == 8 && IsGrey(*layout)) {
    plan.greyOutput = true;
  } else {
    return std::nullopt;
  }
  if (!TakeSaveFlags(state.saveFlags, plan)) return std::nullopt;
  const auto density = JfifDensity(tiff);
  if (!density) return std::nullopt;
  plan.densityX = (*density)[0];
  plan.densityY = (*density)[1];
  // Converting a page to another depth leaves its ICC profile behind; only a page saved as it
  // was loaded keeps it.
  const bool savedAsLoaded = (*layout == StreamedLayout::Grey8 && depth == 8) ||
                             (*layout == StreamedLayout::Rgb8 && depth == 24);
  // A CMYK or Lab profile never goes along with pixels that are not CMYK or Lab.
  const ProfileSpace space = ProfileSpaceOf(tags.iccProfile);
  if (savedAsLoaded && !plan.baseline && space != ProfileSpace::Cmyk &&
      space != ProfileSpace::Lab) {
    plan.iccProfile = tags.iccProfile;
  }
  return plan;
}

StreamOutcome StreamPageAsJpeg(TIFF* tiff, const StreamingPlan& plan, int fd, std::string& error) {
  // Data libtiff reports as bad fails the page as it fails the whole-picture path; data it
  // declines silently is the whole-picture path's to judge, as are strips too large to stream.
  const auto unreadable = [&](const RowReader& rows) {
    if (!rows.DataErrors()) return StreamOutcome::LeftToWholePicture;
    error = "unreadable data";
    return StreamOutcome::UnreadableData;
  };
  RowReader rows(tiff, plan);
  if (!rows.Prepare()) return StreamOutcome::LeftToWholePicture;
  std::unique_ptr<std::array<uint8_t, 65536>> stretch;
  if (plan.layout == StreamedLayout::Grey16) {
    stretch = std::make_unique<std::array<uint8_t, 65536>>();
    if (!BuildStretch(rows, plan, *stretch)) return unreadable(rows);
  }
  const auto converter = std::make_unique<RowConverter>(plan, stretch.get());

  JpegErrors errors;
  jpeg_compress_struct info{};
  const std::unique_ptr<jpeg_compress_struct, CompressorCloser> compressor(&info);
  FileDestination destination;
  destination.fd = fd;
  switch (Encode(&info, &errors, &destination, &plan, &rows, converter.get())) {
    case EncodeEnd::Done:
      return StreamOutcome::Written;
    case EncodeEnd::RowUnreadable:
      return unreadable(rows);
    case EncodeEnd::EncoderFailed:
      break;
  }
  if (destination.problem != 0) {
    error = std::string("cannot write: ") + std::strerror(destination.problem);
    return StreamOutcome::WriteFailed;
  }
  error = std::string("cannot encode the image: ") + errors.message;
  return StreamOutcome::WriteFailed;
}

StreamOutcome StreamToTemporary(TIFF* tiff, const StreamingPlan& plan, const std::string& folder,
                                std::string& temporaryPath, std::string& error) {
  StreamOutcome outcome = StreamOutcome::WriteFailed;
  temporaryPath = WriteTemporary(
      folder,
      [&](int fd, std::string& why) {
        outcome = StreamPageAsJpeg(tiff, plan, fd, why);
        return outcome == StreamOutcome::Written;
      },
      &error);
  if (temporaryPath.empty() && outcome == StreamOutcome::Written) {
    outcome = StreamOutcome::WriteFailed;
  }
  return outcome;
}

}  // namespace pictorix
