#include "engine/encode/streaming_jpeg.h"

#include <FreeImage.h>
#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/decode/colour_profile.h"
#include "engine/encode/jpeg_encoder_parts.h"
#include "engine/encode/output_file.h"
#include "engine/encode/stretched_jpeg.h"
#include "engine/image_library.h"
#include "engine/stages/band_resize.h"
#include "engine/stages/output_depth.h"
#include "engine/stages/row_stages.h"

namespace pictorix {
namespace {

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

// Rows of a page worked on at once by the stages that run on bands: a multiple of the alignment
// the ordered dithers need.
constexpr uint32_t kBandRows = 2 * kBandRowAlignment;

// Stages that pass the page through unchanged under `settings`: only then is the output a
// function of the decoded rows alone.
bool StagesPassThrough(const Settings& s) {
  const bool rotates = s.doImageRotation != 0 && s.imageRotation >= 1 && s.imageRotation <= 359;
  return !rotates && s.doImageResize == 0 && s.doImageFlipHorizontal == 0 &&
         s.doImageFlipVertical == 0 && s.doImageColorCorrection == 0 && s.doImageGreyscale == 0 &&
         s.doImageThreshold == 0 && s.doImageDither == 0 && s.doFrame == 0 && s.doWatermark == 0;
}

// Whether every stage `settings` asks for works on bands of rows of a page of `layout`.
bool StagesWorkInBands(const Settings& s, StreamedLayout layout) {
  const bool rotates = s.doImageRotation != 0 && s.imageRotation >= 1 && s.imageRotation <= 359;
  const bool resizes = s.doImageResize != 0;
  return !rotates && s.doImageFlipVertical == 0 && DitherWorksInBands(s) &&
         !(resizes && layout == StreamedLayout::Grey16);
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

// The page's resolution in dots per metre as the TIFF loader gives it to the bitmap: 300 dpi
// when the page names none, inches when it names no unit. Nothing for values whose conversion
// the loader leaves undefined.
std::optional<std::array<unsigned, 2>> LoaderDotsPerMetre(TIFF* tiff) {
  float resolution[2] = {300.0f, 300.0f};
  uint16_t unit = RESUNIT_INCH;
  TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolution[0]);
  TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolution[1]);
  if (unit == RESUNIT_NONE && resolution[0] > 0.0f && resolution[1] > 0.0f) unit = RESUNIT_INCH;
  if (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER) return std::nullopt;
  std::array<unsigned, 2> dotsPerMetre{};
  for (int i = 0; i < 2; ++i) {
    const double perMetre =
        unit == RESUNIT_INCH ? resolution[i] / 0.0254000 + 0.5 : resolution[i] * 100.0 + 0.5;
    if (!std::isfinite(perMetre) || perMetre < 0.0 || perMetre >= 4294967296.0) {
      return std::nullopt;
    }
    dotsPerMetre[static_cast<size_t>(i)] = static_cast<unsigned>(perMetre);
  }
  return dotsPerMetre;
}

// The JFIF density the JPEG writer rounds a bitmap's resolution to; nothing beyond its range.
std::optional<std::array<uint16_t, 2>> JfifDensity(const std::array<unsigned, 2>& dotsPerMetre) {
  std::array<uint16_t, 2> density{};
  for (size_t i = 0; i < 2; ++i) {
    const double dpi = 0.5 + 0.0254 * dotsPerMetre[i];
    if (dpi >= 65536.0) return std::nullopt;
    density[i] = static_cast<uint16_t>(dpi);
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

// Writes `size` bytes to the file; false, with the errno kept, when they could not be written.
bool WriteOut(FileDestination& destination, const uint8_t* bytes, size_t size) {
  if (!WriteAll(destination.fd, bytes, size)) {
    destination.problem = errno;
    return false;
  }
  // The file is flushed before it takes its name; starting to write it out now, while the rest
  // is still being encoded, leaves little for that flush to wait for. Failures show there.
  destination.written += size;
  if (destination.written - destination.handedToDisk >= kWriteBehindBytes) {
    sync_file_range(destination.fd, static_cast<off64_t>(destination.handedToDisk),
                    static_cast<off64_t>(destination.written - destination.handedToDisk),
                    SYNC_FILE_RANGE_WRITE);
    destination.handedToDisk = destination.written;
  }
  return true;
}

boolean FlushFullBuffer(j_compress_ptr info) {
  auto* destination = reinterpret_cast<FileDestination*>(info->dest);
  if (!WriteOut(*destination, destination->buffer.data(), destination->buffer.size())) {
    ERREXIT(info, JERR_FILE_WRITE);
  }
  StartDestination(info);
  return TRUE;
}

void FlushRest(j_compress_ptr info) {
  auto* destination = reinterpret_cast<FileDestination*>(info->dest);
  const size_t used = destination->buffer.size() - destination->manager.free_in_buffer;
  if (!WriteOut(*destination, destination->buffer.data(), used)) ERREXIT(info, JERR_FILE_WRITE);
}

// Decoded rows brought to the output depth directly, when no stage has anything to do.
class ConvertedRows : public RowFeed {
 public:
  ConvertedRows(RowReader& rows, RowConverter& converter) : rows_(rows), converter_(converter) {}
  const uint8_t* Row(uint32_t y) override {
    const uint8_t* decoded = rows_.Row(y);
    return decoded == nullptr ? nullptr : converter_.Convert(decoded);
  }

 private:
  RowReader& rows_;
  RowConverter& converter_;
};

// The page's bands through the stages that work row by row. The bands end on rows a multiple of
// kBandRowAlignment above the page's bottom, where the ordered dithers' patterns begin again.
class StagedRows : public RowFeed {
 public:
  StagedRows(BandSource& source, RowStages& stages) : source_(source), stages_(stages) {}

  // Runs the first band, which says what the encoder is to write; false when the page failed
  // (`Failed()`) or its data could not be read.
  bool Start() { return NextBand(); }
  bool Failed() const { return failed_; }
  // The finished bands' kind: 8-bit grey (through its palette) or 24-bit colour.
  bool Grey() const { return BppOf(band_) == 8; }
  bool Usable() const {
    if (BppOf(band_) == 24) return true;
    if (BppOf(band_) != 8) return false;
    const RGBQUAD* palette = FreeImage_GetPalette(band_.get());
    for (int i = 0; i < 256; ++i) {
      if (palette[i].rgbRed != palette[i].rgbGreen || palette[i].rgbRed != palette[i].rgbBlue) {
        return false;
      }
    }
    return true;
  }
  const Bitmap& FirstBand() const { return band_; }

  const uint8_t* Row(uint32_t y) override {
    if (y >= top_ + rows_ && !NextBand()) return nullptr;
    if (y < top_) return nullptr;
    const BYTE* line = FreeImage_GetScanLine(band_.get(), static_cast<int>(top_ + rows_ - 1 - y));
    const int width = WidthOf(band_);
    row_.resize(static_cast<size_t>(width) * 3);
    if (Grey()) {
      const RGBQUAD* palette = FreeImage_GetPalette(band_.get());
      for (int x = 0; x < width; ++x) row_[static_cast<size_t>(x)] = palette[line[x]].rgbRed;
      return row_.data();
    }
    for (int x = 0; x < width; ++x) {
      row_[3 * static_cast<size_t>(x)] = line[3 * x + FI_RGBA_RED];
      row_[3 * static_cast<size_t>(x) + 1] = line[3 * x + FI_RGBA_GREEN];
      row_[3 * static_cast<size_t>(x) + 2] = line[3 * x + FI_RGBA_BLUE];
    }
    return row_.data();
  }

 private:
  bool NextBand() {
    const uint32_t height = source_.Height();
    const uint32_t top = band_ ? top_ + rows_ : 0;
    if (top >= height) return false;
    const uint32_t first = height % kBandRows;
    const uint32_t rows = top == 0 && first != 0 ? first : kBandRows;
    Bitmap band = source_.Next(rows);
    if (!band) return false;
    const auto got = static_cast<uint32_t>(HeightOf(band));
    band = stages_.Run(std::move(band), static_cast<int>(top));
    const bool sameKind = band && (!band_ || BppOf(band) == BppOf(band_)) &&
                          static_cast<uint32_t>(HeightOf(band)) == got &&
                          static_cast<uint32_t>(WidthOf(band)) == source_.Width();
    if (!sameKind) {
      failed_ = true;
      return false;
    }
    band_ = std::move(band);
    top_ = top;
    rows_ = got;
    return true;
  }

  BandSource& source_;
  RowStages& stages_;
  Bitmap band_;
  uint32_t top_ = 0;
  uint32_t rows_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> row_;
};

// Sets up `info`, whose destination and image height are set, to encode the page as `plan` says.
void ConfigureCompressor(jpeg_compress_struct* info, const StreamingPlan& plan) {
  info->image_width = plan.resized ? static_cast<JDIMENSION>(plan.resized->width) : plan.width;
  info->input_components = plan.greyOutput ? 1 : 3;
  info->in_color_space = plan.greyOutput ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(info);
  info->density_unit = 1;
  info->X_density = plan.densityX;
  info->Y_density = plan.densityY;
  if (plan.baseline) {
    info->write_JFIF_header = FALSE;
    info->write_Adobe_marker = FALSE;
  }
  if (!plan.greyOutput) {
    info->comp_info[0].h_samp_factor = plan.lumaH;
    info->comp_info[0].v_samp_factor = plan.lumaV;
    for (int c = 1; c < 3; ++c) {
      info->comp_info[c].h_samp_factor = 1;
      info->comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_set_quality(info, plan.quality, TRUE);
}

// The markers after the header, once the compressor has started.
void WritePageMarkers(jpeg_compress_struct* info, const StreamingPlan& plan) {
  if (!plan.iccProfile.empty()) {
    jpeg_write_icc_profile(info, plan.iccProfile.data(),
                           static_cast<unsigned>(plan.iccProfile.size()));
  }
}

uint32_t OutputHeight(const StreamingPlan& plan) {
  return plan.resized ? static_cast<uint32_t>(plan.resized->height) : plan.height;
}

// No object with a destructor lives in this frame: libjpeg leaves it by a long jump. `info`
// starts zeroed, so that destroying it is safe however far this got.
EncodeEnd Encode(jpeg_compress_struct* info, JpegErrors* errors, FileDestination* destination,
                 const StreamingPlan* plan, RowFeed* rows) {
  UseJpegErrors(info, errors);
  if (setjmp(errors->jump) != 0) return EncodeEnd::EncoderFailed;
  jpeg_create_compress(info);
  destination->manager.init_destination = StartDestination;
  destination->manager.empty_output_buffer = FlushFullBuffer;
  destination->manager.term_destination = FlushRest;
  info->dest = &destination->manager;
  info->image_height = OutputHeight(*plan);
  ConfigureCompressor(info, *plan);
  jpeg_start_compress(info, TRUE);
  WritePageMarkers(info, *plan);
  while (info->next_scanline < info->image_height) {
    const uint8_t* next = rows->Row(info->next_scanline);
    if (next == nullptr) return EncodeEnd::RowUnreadable;
    JSAMPROW row = const_cast<JSAMPROW>(next);
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  return EncodeEnd::Done;
}

// The page encoded in stretches on `threads` threads; the same bytes whatever their number.
EncodeEnd EncodeStretched(FileDestination& destination, const StreamingPlan& plan, RowFeed& rows,
                          const RunState& state, std::string& message) {
  StretchedPage page;
  page.width = plan.resized ? static_cast<uint32_t>(plan.resized->width) : plan.width;
  page.height = OutputHeight(plan);
  page.components = plan.greyOutput ? 1 : 3;
  if (state.stretchBytes > 0) page.stretchBytes = static_cast<uint64_t>(state.stretchBytes);
  page.configure = [&plan](jpeg_compress_struct* info) { ConfigureCompressor(info, plan); };
  page.markers = [&plan](jpeg_compress_struct* info) { WritePageMarkers(info, plan); };
  return EncodeInStretches(
      page, rows, state.encodeThreads,
      [&destination](const uint8_t* bytes, size_t size) {
        return WriteOut(destination, bytes, size);
      },
      message);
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
  if (state.formatId != FIF_JPEG) return std::nullopt;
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
  // only. The decoded rows are brought there directly; any other depth, and every stage, is
  // worked out on bands by the stages themselves.
  const int depth = OutputDepthFor(state, plan.sourceDepth);
  if (depth != 8 && depth != 24) return std::nullopt;
  plan.greyOutput = depth == 8;
  plan.bands = !StagesPassThrough(settings) || (depth == 8 && !IsGrey(*layout));
  if (plan.bands && !StagesWorkInBands(settings, *layout)) return std::nullopt;
  // 16-bit colour brought to 8-bit grey does not come out of FreeImage pixel by pixel.
  const bool deepColour = *layout == StreamedLayout::Rgb16 || *layout == StreamedLayout::Rgba16;
  if (depth == 8 && deepColour) return std::nullopt;
  plan.resized = ResizedSize(settings, static_cast<int>(tags.width), static_cast<int>(tags.height));
  plan.resizeFilter = ResizeFilterFor(settings.imageResizeAlgorithm);
  const uint32_t outputWidth =
      plan.resized ? static_cast<uint32_t>(plan.resized->width) : plan.width;
  const uint32_t outputHeight =
      plan.resized ? static_cast<uint32_t>(plan.resized->height) : plan.height;
  if (outputWidth > kMaxJpegSide || outputHeight > kMaxJpegSide) return std::nullopt;
  if (!TakeSaveFlags(state.saveFlags, plan)) return std::nullopt;
  const auto dotsPerMetre = LoaderDotsPerMetre(tiff);
  if (!dotsPerMetre || !JfifDensity(*dotsPerMetre)) return std::nullopt;
  plan.dotsPerMetre = *dotsPerMetre;
  plan.densityX = (*JfifDensity(*dotsPerMetre))[0];
  plan.densityY = (*JfifDensity(*dotsPerMetre))[1];
  // Converting a page to another depth leaves its ICC profile behind; only a page saved as it
  // was loaded keeps it.
  const bool savedAsLoaded = (*layout == StreamedLayout::Grey8 && depth == 8) ||
                             (*layout == StreamedLayout::Rgb8 && depth == 24);
  // A CMYK or Lab profile never goes along with pixels that are not CMYK or Lab.
  const ProfileSpace space = ProfileSpaceOf(tags.iccProfile);
  if (space != ProfileSpace::Cmyk && space != ProfileSpace::Lab) {
    plan.pageProfile = tags.iccProfile;
    if (savedAsLoaded && !plan.baseline && !plan.bands) plan.iccProfile = tags.iccProfile;
  }
  return plan;
}

StreamOutcome StreamPageAsJpeg(TIFF* tiff, StreamingPlan plan, const StreamedRun& run, int fd,
                               std::string& error) {
  // Data libtiff reports as bad fails the page as it fails the whole-picture path; data it
  // declines silently is the whole-picture path's to judge, as are strips too large to stream.
  const auto unreadable = [&](const RowReader& rows) {
    if (!rows.DataErrors()) return StreamOutcome::LeftToWholePicture;
    error = "unreadable data";
    return StreamOutcome::PageFailed;
  };
  RowReader rows(tiff, plan.width, plan.height);
  if (!rows.Prepare()) return StreamOutcome::LeftToWholePicture;
  std::unique_ptr<std::array<uint8_t, 65536>> stretch;
  if (plan.layout == StreamedLayout::Grey16) {
    stretch = std::make_unique<std::array<uint8_t, 65536>>();
    if (!BuildStretch(rows, plan.width, plan.height, *stretch)) return unreadable(rows);
  }

  std::unique_ptr<RowConverter> converter;
  std::unique_ptr<RowFeed> feed;
  std::unique_ptr<StripBands> decoded;
  std::unique_ptr<ResizedBands> resized;
  std::unique_ptr<RowStages> stages;
  if (!plan.bands) {
    converter = std::make_unique<RowConverter>(plan, stretch.get());
    feed = std::make_unique<ConvertedRows>(rows, *converter);
  } else {
    decoded = std::make_unique<StripBands>(
        rows,
        DecodedPageFacts{plan.layout, plan.minIsWhite, plan.width, plan.height, plan.dotsPerMetre,
                         plan.pageProfile},
        stretch.get());
    BandSource* source = decoded.get();
    if (plan.resized) {
      resized = std::make_unique<ResizedBands>(*source, *plan.resized,
                                               static_cast<FREE_IMAGE_FILTER>(plan.resizeFilter));
      source = resized.get();
    }
    stages = std::make_unique<RowStages>(run.settings, run.state, run.context,
                                         static_cast<int>(source->Width()),
                                         static_cast<int>(source->Height()));
    auto staged = std::make_unique<StagedRows>(*source, *stages);
    if (!staged->Start()) {
      if (!staged->Failed()) return unreadable(rows);
      error = "cannot convert to the output format";
      return StreamOutcome::PageFailed;
    }
    // What the finished bands hold is what the whole-picture path would save: their kind, the
    // resolution and the ICC profile the stages kept.
    if (!staged->Usable()) return StreamOutcome::LeftToWholePicture;
    const Bitmap& first = staged->FirstBand();
    plan.greyOutput = staged->Grey();
    const auto density = JfifDensity(
        {FreeImage_GetDotsPerMeterX(first.get()), FreeImage_GetDotsPerMeterY(first.get())});
    if (!density) return StreamOutcome::LeftToWholePicture;
    plan.densityX = (*density)[0];
    plan.densityY = (*density)[1];
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(first.get());
    plan.iccProfile.clear();
    if (!plan.baseline && profile != nullptr && profile->data != nullptr && profile->size > 0) {
      const auto* bytes = static_cast<const uint8_t*>(profile->data);
      plan.iccProfile.assign(bytes, bytes + profile->size);
    }
    feed = std::move(staged);
  }

  JpegErrors errors;
  jpeg_compress_struct info{};
  const std::unique_ptr<jpeg_compress_struct, CompressorCloser> compressor(&info);
  FileDestination destination;
  destination.fd = fd;
  // Large pages are cut into stretches encoded side by side; the restart markers that makes
  // possible would change the bytes of every smaller page, so those stay encoded in one pass.
  const uint64_t outputPixels =
      uint64_t{plan.resized ? static_cast<uint32_t>(plan.resized->width) : plan.width} *
      OutputHeight(plan);
  const bool stretched = run.state.stretchedEncodeMinPixels > 0 &&
                         outputPixels >= static_cast<uint64_t>(run.state.stretchedEncodeMinPixels);
  std::string stretchMessage;
  const EncodeEnd end = stretched
                            ? EncodeStretched(destination, plan, *feed, run.state, stretchMessage)
                            : Encode(&info, &errors, &destination, &plan, feed.get());
  switch (end) {
    case EncodeEnd::Done:
      return StreamOutcome::Written;
    case EncodeEnd::RowUnreadable:
      if (const auto* staged = dynamic_cast<const StagedRows*>(feed.get());
          staged != nullptr && staged->Failed()) {
        error = "cannot convert to the output format";
        return StreamOutcome::PageFailed;
      }
      return unreadable(rows);
    case EncodeEnd::EncoderFailed:
      break;
  }
  if (destination.problem != 0) {
    error = std::string("cannot write: ") + std::strerror(destination.problem);
    return StreamOutcome::WriteFailed;
  }
  error = std::string("cannot encode the image: ") + (stretched ? stretchMessage : errors.message);
  return StreamOutcome::WriteFailed;
}

StreamOutcome StreamToTemporary(TIFF* tiff, const StreamingPlan& plan, const StreamedRun& run,
                                const std::string& folder, std::string& temporaryPath,
                                std::string& error) {
  StreamOutcome outcome = StreamOutcome::WriteFailed;
  temporaryPath = WriteTemporary(
      folder,
      [&](int fd, std::string& why) {
        outcome = StreamPageAsJpeg(tiff, plan, run, fd, why);
        return outcome == StreamOutcome::Written;
      },
      &error);
  if (temporaryPath.empty() && outcome == StreamOutcome::Written) {
    outcome = StreamOutcome::WriteFailed;
  }
  return outcome;
}

}  // namespace pictorix
