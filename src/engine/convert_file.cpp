#include "engine/convert_file.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/bitmap.h"
#include "engine/decode/colour_profile.h"
#include "engine/decode/libtiff_decoder.h"
#include "engine/decode/old_style_jpeg.h"
#include "engine/decode/tiff_page_reader.h"
#include "engine/encode/output_file.h"
#include "engine/encode/streaming_jpeg.h"
#include "engine/foreseen_names.h"
#include "engine/image_library.h"
#include "engine/output_naming.h"
#include "engine/stages/colour_stages.h"
#include "engine/stages/geometry_stages.h"
#include "engine/stages/output_depth.h"
#include "engine/stages/overlay_stages.h"
#include "engine/stages/row_stages.h"

namespace pictorix {
namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

// What decoding and converting a page takes at most, judged from its declared size: the
// decoded bitmap (FreeImage keeps a working copy of up to that size while it decodes) and the
// 8- or 24-bit bitmap the output is made from.
int64_t PageMemoryNeed(const TiffPageTags& tags) {
  const long double pixels = static_cast<long double>(tags.width) * tags.height;
  const long double sampleBytes = std::max(
      1.0L, std::ceil(static_cast<long double>(tags.samplesPerPixel) * tags.bitsPerSample / 8.0L));
  const long double need = pixels * (2 * sampleBytes + 3);
  return need >= 9e18L ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(need);
}

std::string Megabytes(int64_t bytes) { return std::to_string((bytes + kMiB - 1) / kMiB) + " MB"; }

// Whether `text` is valid UTF-8 without control characters other than tab and line ends.
bool IsCleanUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++i;
      continue;
    }
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// FreeImage copies a page's XMP packet into the JPEG as it found it. A packet that is not a
// complete XMP document (cut short, garbled) would only make the JPEG's readers stumble, so it
// is dropped.
void DropMalformedXmp(FIBITMAP* image) {
  FITAG* tag = nullptr;
  if (!FreeImage_GetMetadata(FIMD_XMP, image, "XMLPacket", &tag) || tag == nullptr) return;
  const auto* value = static_cast<const char*>(FreeImage_GetTagValue(tag));
  std::string_view packet(value != nullptr ? value : "",
                          value != nullptr ? FreeImage_GetTagLength(tag) : 0);
  while (!packet.empty() && packet.back() == '\0') packet.remove_suffix(1);
  const size_t open = packet.find("<x:xmpmeta");
  const size_t close = packet.rfind("</x:xmpmeta>");
  const bool wellFormed = open != std::string_view::npos && close != std::string_view::npos &&
                          open < close && IsCleanUtf8(packet);
  if (!wellFormed) FreeImage_SetMetadata(FIMD_XMP, image, nullptr, nullptr);
}

// Floating-point pages are stretched linearly over their own value range, as FreeImage does
// for the other deep grey pages, to 8-bit grey or 24-bit colour: FreeImage has no conversion
// for colour ones, and its range takes in the NaN that marks missing data (a grey map of a
// terrain with holes comes out flat). Such values become black; a page of one value keeps
// 0..1 as black to white.
Bitmap StretchFloat(const Bitmap& image) {
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(image.get());
  const int width = WidthOf(image);
  const int height = HeightOf(image);
  const int channels = type == FIT_RGBAF ? 4 : type == FIT_RGBF ? 3 : 1;
  const int colours = std::min(channels, 3);
  const auto value = [&](const BYTE* line, int x, int c) {
    return type == FIT_DOUBLE
               ? reinterpret_cast<const double*>(line)[x]
               : static_cast<double>(reinterpret_cast<const float*>(line)[channels * x + c]);
  };
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  for (int y = 0; y < height; ++y) {
    const BYTE* line = FreeImage_GetScanLine(image.get(), y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < colours; ++c) {
        const double v = value(line, x, c);
        if (!std::isfinite(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
  }
  if (!(high > low)) {
    low = 0.0;
    high = 1.0;
  }
  Bitmap out =
      colours == 1 ? AllocateGrey(width, height) : Adopt(FreeImage_Allocate(width, height, 24));
  if (!out) return out;
  // In long double, so that neither a range wider than a double can hold nor one narrower than
  // the smallest normal double makes the scale infinite (and a level not-a-number).
  const long double scale = 255.0L / (static_cast<long double>(high) - low);
  const int order[3] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE};
  for (int y = 0; y < height; ++y) {
    const BYTE* line = FreeImage_GetScanLine(image.get(), y);
    BYTE* target = FreeImage_GetScanLine(out.get(), y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < colours; ++c) {
        const double v = value(line, x, c);
        const long double level =
            std::isfinite(v) ? std::clamp((static_cast<long double>(v) - low) * scale, 0.0L, 255.0L)
                             : 0.0L;
        target[colours == 1 ? x : 3 * x + order[c]] = static_cast<BYTE>(level + 0.5);
      }
    }
  }
  CopyMetadataAndProfile(image.get(), out.get());
  return out;
}

// Grey pages that are not plain 8-bit bitmaps (16-bit, float) are stretched to 8 bits over
// their own value range before the colour stages, which work on standard bitmaps only; so are
// floating-point colour pages, to 24 bits.
Bitmap ToStandardType(Bitmap image) {
  if (!image) return image;
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(image.get());
  if (type == FIT_FLOAT || type == FIT_DOUBLE || type == FIT_RGBF || type == FIT_RGBAF) {
    return StretchFloat(image);
  }
  const FREE_IMAGE_COLOR_TYPE colorType = FreeImage_GetColorType(image.get());
  if (colorType != FIC_MINISWHITE && colorType != FIC_MINISBLACK) return image;
  // For a standard bitmap the conversion is a plain copy.
  if (type == FIT_BITMAP) return image;
  return Adopt(FreeImage_ConvertToStandardType(image.get(), TRUE));
}

// FreeImage's TIFF reader can copy a page's ICC profile from memory libtiff has already freed
// (on pages that also carry EXIF data), and the garbled profile would be written into the JPEG.
// The copy libtiff reads for the page takes its place; FreeImage's flags for it are kept. A CMYK
// or Lab profile never goes along: the pixels are RGB by now, and a JPEG reader would read them
// through it.
void RestoreIccProfile(FIBITMAP* image, const std::vector<uint8_t>& profile) {
  const FIICCPROFILE* attached = FreeImage_GetICCProfile(image);
  if (attached == nullptr || attached->data == nullptr || attached->size == 0) return;
  const WORD flags = attached->flags;
  FreeImage_DestroyICCProfile(image);
  const ProfileSpace space = ProfileSpaceOf(profile);
  if (profile.empty() || space == ProfileSpace::Cmyk || space == ProfileSpace::Lab) return;
  FIICCPROFILE* restored = FreeImage_CreateICCProfile(image, const_cast<uint8_t*>(profile.data()),
                                                      static_cast<long>(profile.size()));
  if (restored != nullptr) restored->flags = flags;
}

struct DecodedPage {
  Bitmap image;
  int sourceDepth = 0;  // bits per pixel of the page as its decoder made it
  std::string failure;  // when `image` is null
};

// FreeImage decodes every page it can, so that those pages come out as they always have;
// libtiff's decoder takes the pages FreeImage cannot decode, and those whose colours must go
// through their CMYK or Lab profile. A page neither can read fails with the reason.
DecodedPage DecodePageImage(TiffPageReader& reader, const TiffPageTags& tags, uint16_t compression,
                            OldStyleJpegResolver& oldStyleJpeg) {
  const bool oldStyle = compression == kOldStyleJpegCompression;
  const auto decodeWithLibtiff = [&]() {
    const uint64_t errorsBefore = ImageLibraryDataErrorCount();
    LibtiffDecode decoded = reader.DecodeWithLibtiff(tags);
    if (ImageLibraryDataErrorCount() != errorsBefore) {
      decoded.image.reset();
      decoded.failure = "unreadable data";
    }
    if (decoded.image) reader.CopyPageInformation(tags, decoded.image.get());
    const int depth = BppOf(decoded.image);
    return DecodedPage{std::move(decoded.image), depth, std::move(decoded.failure)};
  };

  const bool throughProfile = !oldStyle && NeedsProfileConversion(tags);
  if (throughProfile) {
    DecodedPage decoded = decodeWithLibtiff();
    if (decoded.image) return decoded;
  }

  const uint64_t messagesBefore = ImageLibraryMessageCount();
  const uint64_t errorsBefore = ImageLibraryDataErrorCount();
  Bitmap image = reader.DecodePage(tags);
  const bool decodedCleanly = ImageLibraryMessageCount() == messagesBefore;
  const bool dataErrors = ImageLibraryDataErrorCount() != errorsBefore;
  const int sourceDepth = BppOf(image);
  if (oldStyle) {
    // Old-style JPEG pages make libtiff complain even when they decode; the resolver
    // decides from the streams it finds.
    if (image) image = oldStyleJpeg.Resolve(std::move(image), decodedCleanly, tags);
  } else if (image && dataErrors) {
    image.reset();
  }
  if (image || oldStyle || throughProfile) {
    return {std::move(image), sourceDepth,
            dataErrors ? "unreadable data" : "cannot decode the page"};
  }

  DecodedPage decoded = decodeWithLibtiff();
  if (!decoded.image && dataErrors) decoded.failure = "unreadable data";
  return decoded;
}

}  // namespace

PageRange SelectPages(int32_t pageSelection, int pageCount, RunState& state) {
  switch (pageSelection) {
    case 1:
      return {0, 0};
    case 2: {
      const int middle = (pageCount + 1) / 2 - 1;
      return {middle, middle};
    }
    case 3:
      return {pageCount - 1, pageCount - 1};
    case 4: {
      const int drawn = state.Draw(1, pageCount) - 1;
      return {drawn, drawn};
    }
    default:
      return {0, pageCount - 1};
  }
}

namespace {

// Where the page number goes: E + 1 characters before the end; a UTF-8 character is never split.
size_t PageSuffixPlace(std::string_view path, size_t extensionLength) {
  size_t at = path.size();
  for (size_t stepped = 0; stepped < extensionLength + 1 && at > 0; ++stepped) {
    do {
      --at;
    } while (at > 0 && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80);
  }
  return at;
}

}  // namespace

std::optional<std::string> RemovePageSuffix(std::string_view path, size_t extensionLength) {
  // The place counts characters from the end of the numbered path, which the suffix is part of.
  const size_t close = PageSuffixPlace(path, extensionLength);
  if (close == 0 || path[close - 1] != ']') return std::nullopt;
  const size_t open = path.rfind('[', close - 1);
  if (open == std::string_view::npos || open + 2 > close - 1) return std::nullopt;
  for (size_t i = open + 1; i < close - 1; ++i) {
    if (path[i] < '0' || path[i] > '9') return std::nullopt;
  }
  std::string original(path.substr(0, open));
  original += path.substr(close);
  return original;
}

std::string InsertPageSuffix(std::string_view path, size_t extensionLength, int pageNumber) {
  const size_t at = PageSuffixPlace(path, extensionLength);
  std::string out(path.substr(0, at));
  out += '[' + std::to_string(pageNumber) + ']';
  out += path.substr(at);
  return out;
}

bool ConvertPages(const Settings& settings, RunState& state, const ConversionContext& context,
                  const PageSaver& save) {
  state.failureReason.clear();
  TiffPageReader reader(state.inputPath);
  const int pageCount = reader.PageCount();
  if (pageCount <= 0) {
    state.failureReason = "not a readable TIFF file";
    return false;
  }

  const int only = std::min(state.onlyPage, pageCount - 1);
  const PageRange range = state.onlyPage >= 0
                              ? PageRange{only, only}
                              : SelectPages(settings.tiffFrameLoading, pageCount, state);
  const bool numberPages = settings.tiffFrameLoading == 0 && pageCount >= 2;
  const uint64_t fileSize = reader.FileSize();
  OldStyleJpegResolver oldStyleJpeg(state.inputPath);
  // A page without a Compression tag is taken to be compressed like the page before it.
  uint16_t compression = 1;
  // The file counts only when every selected page was written; the pages that were stay.
  bool allSaved = range.first <= range.last;

  for (int page = range.first; page <= range.last; ++page) {
    const std::string onPage = " on page " + std::to_string(page + 1);
    const auto fail = [&](const std::string& reason) {
      allSaved = false;
      if (state.failureReason.empty()) state.failureReason = reason + onPage;
    };
    const auto finish = [&](FinishedPage&& finished, int width, int height) {
      // The next page's stages (a watermark naming "%width%") see this page's size.
      state.outputWidth = width;
      state.outputHeight = height;
      if (!save(finished, {page + 1, numberPages, width, height, state.outputDepth}, state)) {
        fail("cannot write");
      }
      if (!finished.encoded.empty()) DiscardTemporary(finished.encoded);
    };
    const std::optional<TiffPageTags> pageTags = reader.Read(page);
    if (!pageTags) {
      fail("unreadable directory");
      continue;
    }
    const TiffPageTags& tags = *pageTags;
    const uint16_t stored = tags.compression.value_or(COMPRESSION_NONE);
    if (!IsCompressionSupported(stored)) {
      fail("unsupported compression " + std::to_string(stored));
      continue;
    }
    // Uncompressed pixels are in the file or nowhere: a page that declares more than the
    // file holds is cut short, however large it claims to be.
    if (stored == COMPRESSION_NONE && tags.uncompressedBytes > fileSize) {
      fail("truncated data");
      continue;
    }
    // A huge page that streams needs a few strips, not the whole picture: never refused for it.
    if (const std::optional<StreamingPlan> plan = PlanStreaming(
            reader.Directory(), tags, tags.compression.value_or(compression), settings, state)) {
      if (tags.compression) compression = *tags.compression;
      state.sourceDepth = plan->sourceDepth;
      FinishedPage streamed;
      std::string error;
      const StreamOutcome outcome =
          StreamToTemporary(reader.Directory(), *plan, {settings, state, context},
                            state.outputFolder, streamed.encoded, error);
      if (outcome == StreamOutcome::PageFailed) {
        fail(error);
        continue;
      }
      if (outcome != StreamOutcome::LeftToWholePicture) {
        if (outcome == StreamOutcome::WriteFailed && state.failureReason.empty()) {
          state.failureReason = error;
        }
        OutputDepthStage(nullptr, state);
        const PageSize size = plan->resized.value_or(
            PageSize{static_cast<int>(plan->width), static_cast<int>(plan->height)});
        finish(std::move(streamed), size.width, size.height);
        continue;
      }
    }
    if (state.memoryLimitBytes > 0 && PageMemoryNeed(tags) > state.memoryLimitBytes) {
      fail("needs " + Megabytes(PageMemoryNeed(tags)) + ", over the limit of " +
           Megabytes(state.memoryLimitBytes));
      continue;
    }

    if (tags.compression) compression = *tags.compression;
    DecodedPage decoded = DecodePageImage(reader, tags, compression, oldStyleJpeg);
    if (!decoded.image) {
      fail(decoded.failure);
      continue;
    }
    Bitmap image = std::move(decoded.image);
    state.sourceDepth = decoded.sourceDepth;
    if (WidthOf(image) == 0 || HeightOf(image) == 0) {
      fail("empty page");
      continue;
    }
    RestoreIccProfile(image.get(), tags.iccProfile);
    DropMalformedXmp(image.get());

    image = OrientationStage(std::move(image), settings, tags.orientation);
    image = RotateStage(std::move(image), settings);
    image = ResizeStage(std::move(image), settings, WidthOf(image), HeightOf(image));
    const int width = WidthOf(image);
    const int height = HeightOf(image);
    image = ToStandardType(std::move(image));
    image = RowStages(settings, state, context, width, height).Run(std::move(image), 0);
    if (!image) fail("cannot convert to the output format");
    finish({std::move(image), {}}, width, height);
  }
  return allSaved;
}

bool OutputNameAllowed(const Settings& settings, RunState& state, const std::string& target) {
  if (std::string problem = OutputPathProblem(settings, state, target); !problem.empty()) {
    if (state.failureReason.empty()) state.failureReason = std::move(problem);
    return false;
  }
  // Renaming never replaces anything, this run's own outputs included.
  if (settings.existingOutputs == kExistingRename) return true;
  const auto earlier = state.writtenOutputs.find(target);
  if (earlier != state.writtenOutputs.end() && earlier->second != state.inputPath) {
    if (state.failureReason.empty())
      state.failureReason = "name already written by " + earlier->second;
    return false;
  }
  // An earlier input of another share writes this name, or may (as one of its pages).
  const std::string* claim =
      state.foreseenNames ? state.foreseenNames->EarlierClaim(target, state.listPlace) : nullptr;
  if (claim != nullptr) {
    if (state.failureReason.empty()) state.failureReason = "name already written by " + *claim;
    return false;
  }
  return true;
}

void RecordOutputName(RunState& state, const std::string& target) {
  state.writtenOutputs.emplace(target, state.inputPath);
  state.savedOutputs.push_back(target);
}

bool PlaceOutputPage(const Settings& settings, RunState& state, const std::string& temporary,
                     const std::string& target) {
  std::string error;
  std::string placed = target;
  const bool committed = settings.existingOutputs == kExistingRename
                             ? CommitTemporaryBeside(temporary, target, placed, &error)
                             : CommitTemporary(temporary, target, &error, !state.keepExistingFiles);
  if (!committed) {
    if (state.failureReason.empty()) state.failureReason = error;
    return false;
  }
  RecordOutputName(state, placed);
  return true;
}

std::string NameOutputPage(const Settings& settings, RunState& state, const PageFacts& page) {
  state.outputWidth = page.width;
  state.outputHeight = page.height;
  state.outputDepth = page.outputDepth;
  state.outputBpp = page.outputDepth;
  state.outputPath = BuildOutputPath(settings, state);
  return page.numbered
             ? InsertPageSuffix(state.outputPath, state.outputExtension.size(), page.pageNumber)
             : state.outputPath;
}

std::string TemporaryFor(FinishedPage& page, int32_t formatId, int32_t saveFlags,
                         const std::string& finalPath, std::string* error) {
  if (!page.encoded.empty()) return std::exchange(page.encoded, {});
  return SaveToTemporary(page.image, formatId, saveFlags, finalPath, error);
}

bool ConvertFile(const Settings& settings, RunState& state, const ConversionContext& context) {
  return ConvertPages(settings, state, context,
                      [&settings](FinishedPage& finished, const PageFacts& page, RunState& state) {
                        const std::string target = NameOutputPage(settings, state, page);
                        if (!finished.Ready() || !OutputNameAllowed(settings, state, target))
                          return false;
                        std::string error;
                        const std::string temporary =
                            TemporaryFor(finished, state.formatId, state.saveFlags, target, &error);
                        if (temporary.empty()) {
                          if (state.failureReason.empty()) state.failureReason = error;
                          return false;
                        }
                        return PlaceOutputPage(settings, state, temporary, target);
                      });
}

}  // namespace pictorix
