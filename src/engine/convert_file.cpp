#include "engine/convert_file.h"

#include <FreeImage.h>

#include <memory>

#include "engine/bitmap.h"
#include "engine/colour_stages.h"
#include "engine/geometry_stages.h"
#include "engine/image_library.h"
#include "engine/old_style_jpeg.h"
#include "engine/output_depth.h"
#include "engine/output_file.h"
#include "engine/output_naming.h"
#include "engine/overlay_stages.h"
#include "engine/tiff_page_reader.h"

namespace pictorix {
namespace {

struct MultiBitmapCloser {
  void operator()(FIMULTIBITMAP* pages) const { FreeImage_CloseMultiBitmap(pages, 0); }
};
using MultiBitmap = std::unique_ptr<FIMULTIBITMAP, MultiBitmapCloser>;

// The opened input: a multi-page bitmap, or the single image FreeImage could load instead.
class SourceImage {
 public:
  explicit SourceImage(const std::string& path) {
    pages_.reset(FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), FALSE, TRUE, TRUE, 0));
    if (pages_) {
      pageCount_ = FreeImage_GetPageCount(pages_.get());
      return;
    }
    single_ = Adopt(FreeImage_Load(FIF_TIFF, path.c_str(), 0));
    pageCount_ = single_ ? 1 : 0;
  }

  int PageCount() const { return pageCount_; }

  // A private copy of page `index`; null when it cannot be decoded. The single image is handed
  // over the one time it is asked for.
  Bitmap TakePage(int index) {
    if (!pages_) return std::move(single_);
    FIBITMAP* locked = FreeImage_LockPage(pages_.get(), index);
    if (locked == nullptr) return nullptr;
    Bitmap copy = Adopt(FreeImage_Clone(locked));
    FreeImage_UnlockPage(pages_.get(), locked, FALSE);
    return copy;
  }

 private:
  MultiBitmap pages_;
  Bitmap single_;
  int pageCount_ = 0;
};

// Grey pages that are not plain 8-bit bitmaps (16-bit, float) are stretched to 8 bits over
// their own value range before the colour stages, which work on standard bitmaps only.
Bitmap ToStandardGrey(Bitmap image) {
  if (!image) return image;
  const FREE_IMAGE_COLOR_TYPE colorType = FreeImage_GetColorType(image.get());
  if (colorType != FIC_MINISWHITE && colorType != FIC_MINISBLACK) return image;
  // For a standard bitmap the conversion is a plain copy.
  if (FreeImage_GetImageType(image.get()) == FIT_BITMAP) return image;
  return Adopt(FreeImage_ConvertToStandardType(image.get(), TRUE));
}

// FreeImage's TIFF reader can copy a page's ICC profile from memory libtiff has already freed
// (on pages that also carry EXIF data), and the garbled profile would be written into the JPEG.
// The copy libtiff reads for the page takes its place; FreeImage's flags for it are kept.
void RestoreIccProfile(FIBITMAP* image, const std::vector<uint8_t>& profile) {
  const FIICCPROFILE* attached = FreeImage_GetICCProfile(image);
  if (attached == nullptr || attached->data == nullptr || attached->size == 0) return;
  const WORD flags = attached->flags;
  FreeImage_DestroyICCProfile(image);
  if (profile.empty()) return;
  FIICCPROFILE* restored = FreeImage_CreateICCProfile(image, const_cast<uint8_t*>(profile.data()),
                                                      static_cast<long>(profile.size()));
  if (restored != nullptr) restored->flags = flags;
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

std::string InsertPageSuffix(std::string_view path, size_t extensionLength, int pageNumber) {
  // Step back E + 1 characters from the end; a UTF-8 character is never split.
  size_t at = path.size();
  for (size_t stepped = 0; stepped < extensionLength + 1 && at > 0; ++stepped) {
    do {
      --at;
    } while (at > 0 && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80);
  }
  std::string out(path.substr(0, at));
  out += '[' + std::to_string(pageNumber) + ']';
  out += path.substr(at);
  return out;
}

bool ConvertPages(const Settings& settings, RunState& state, const ConversionContext& context,
                  const PageSaver& save) {
  SourceImage source(state.inputPath);
  const int pageCount = source.PageCount();
  if (pageCount <= 0) return false;

  const PageRange range = SelectPages(settings.tiffFrameLoading, pageCount, state);
  const bool numberPages = settings.tiffFrameLoading == 0 && pageCount >= 2;
  TiffPageReader pageReader(state.inputPath);
  OldStyleJpegResolver oldStyleJpeg(state.inputPath);
  // A page without a Compression tag is taken to be compressed like the page before it.
  uint16_t compression = 1;
  bool saved = false;

  for (int page = range.first; page <= range.last; ++page) {
    const uint64_t messagesBefore = ImageLibraryMessageCount();
    Bitmap image = source.TakePage(page);
    const bool decodedCleanly = ImageLibraryMessageCount() == messagesBefore;
    if (!image) continue;
    state.sourceDepth = BppOf(image);
    if (WidthOf(image) == 0 || HeightOf(image) == 0) continue;

    const std::optional<TiffPageTags> pageTags = pageReader.Read(page);
    const TiffPageTags tags = pageTags.value_or(TiffPageTags{});
    if (pageTags) RestoreIccProfile(image.get(), tags.iccProfile);
    if (tags.compression) compression = *tags.compression;
    if (compression == kOldStyleJpegCompression) {
      image = oldStyleJpeg.Resolve(std::move(image), decodedCleanly, tags);
    }

    image = RotateStage(std::move(image), settings);
    image = ResizeStage(std::move(image), settings, WidthOf(image), HeightOf(image));
    const int width = WidthOf(image);
    const int height = HeightOf(image);
    image = ToStandardGrey(std::move(image));
    image = FlipStage(std::move(image), settings);
    image = ColorCorrectionStage(std::move(image), settings);
    image = GreyscaleStage(std::move(image), settings);
    image = ThresholdStage(std::move(image), settings);
    image = DitherStage(std::move(image), settings);
    image = FrameStage(std::move(image), settings, state, context, width, height);
    image = WatermarkStage(std::move(image), settings, state, context, width, height);
    image = OutputDepthStage(std::move(image), state);

    // The next page's stages (a watermark naming "%width%") see this page's size.
    state.outputWidth = width;
    state.outputHeight = height;
    saved = save(image, {page + 1, numberPages, width, height, state.outputDepth}, state);
  }
  return saved;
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

bool ConvertFile(const Settings& settings, RunState& state, const ConversionContext& context) {
  return ConvertPages(settings, state, context,
                      [&settings](const Bitmap& image, const PageFacts& page, RunState& state) {
                        const std::string target = NameOutputPage(settings, state, page);
                        if (!SaveOutputFile(image, state.formatId, state.saveFlags, target)) {
                          return false;
                        }
                        state.savedOutputs.push_back(target);
                        return true;
                      });
}

}  // namespace pictorix
