#include "engine/preview_page.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/bitmap.h"
#include "engine/convert_file.h"
#include "engine/decode/tiff_page_reader.h"
#include "engine/encode/output_file.h"
#include "engine/encode/output_format.h"

namespace pictorix {
namespace {

// The shrunk original is a picture to look at, not an output: it is stored at the best
// quality, so that what differs between the two sides comes from the settings alone.
constexpr int32_t kOriginalQuality = 100;

// `image` fitted into `limit` pixels on its longer side, as 24-bit rows top down.
PreviewPicture ToPicture(Bitmap image, int limit) {
  if (!image) return {};
  const int width = WidthOf(image);
  const int height = HeightOf(image);
  if (std::max(width, height) > limit) {
    const double scale = static_cast<double>(limit) / std::max(width, height);
    const int fitWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int fitHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
    image = Adopt(FreeImage_Rescale(image.get(), fitWidth, fitHeight, FILTER_BILINEAR));
  }
  if (BppOf(image) != 24) image = To24Bits(std::move(image));
  if (!image) return {};
  PreviewPicture picture{WidthOf(image), HeightOf(image), {}};
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  char* out = picture.rgb.data();
  for (int y = picture.height - 1; y >= 0; --y) {  // FreeImage keeps the bottom row first
    const BYTE* line = FreeImage_GetScanLine(image.get(), y);
    for (int x = 0; x < picture.width; ++x, out += 3) {
      out[0] = static_cast<char>(line[3 * x + FI_RGBA_RED]);
      out[1] = static_cast<char>(line[3 * x + FI_RGBA_GREEN]);
      out[2] = static_cast<char>(line[3 * x + FI_RGBA_BLUE]);
    }
  }
  return picture;
}

// A JPEG file decoded at the smallest scale the decoder offers that still covers `limit`.
Bitmap LoadReduced(const std::string& path, int limit) {
  return Adopt(FreeImage_Load(FIF_JPEG, path.c_str(), JPEG_ACCURATE | (limit << 16)));
}

// A finished page as a picture: the bitmap itself, or the file it was streamed into.
PreviewPicture PictureOf(FinishedPage& finished, int limit) {
  if (finished.image) return ToPicture(std::move(finished.image), limit);
  if (finished.encoded.empty()) return {};
  return ToPicture(LoadReduced(finished.encoded, limit), limit);
}

// The settings that leave a page as it is, with a resize to `limit` pixels for a page larger
// than that: the resize happens while the page is read, so a huge page never lies whole in
// memory.
Settings PlainSettings(int limit) {
  Settings plain;
  SetDefaults(plain, /*forCommandLine=*/true);
  plain.jpgQuality = kOriginalQuality;
  plain.doImageResize = 1;
  plain.imageResizeType = 1;  // larger pages only
  plain.imageWidth = plain.imageHeight = limit;
  plain.imageWidthUnit = plain.imageHeightUnit = 0;
  plain.keepAspectRatio = 1;
  return plain;
}

}  // namespace

PagePreview PreviewPage(const Settings& settings, const RunState& state,
                        const ConversionContext& context, int page, int pictureLimit,
                        const std::string& workFolder,
                        const std::function<void()>& afterConverted) {
  PagePreview preview;
  TiffPageReader reader(state.inputPath);
  preview.pageCount = reader.PageCount();
  if (preview.pageCount <= 0) {
    preview.failure = "not a readable TIFF file";
    return preview;
  }
  preview.page = std::clamp(page, 0, preview.pageCount - 1);
  if (const std::optional<TiffPageTags> tags = reader.Read(preview.page)) {
    preview.pageWidth = static_cast<int32_t>(tags->width);
    preview.pageHeight = static_cast<int32_t>(tags->height);
  }

  // The page's run writes its streamed pages into the work folder; its name is made in the
  // output folder all the same.
  RunState run = state;
  run.onlyPage = preview.page;
  run.outputFolder = workFolder;
  const bool converted = ConvertPages(
      settings, run, context, [&](FinishedPage& finished, const PageFacts& facts, RunState& s) {
        RunState naming = s;
        naming.outputFolder = state.outputFolder;
        preview.outputPath = NameOutputPage(settings, naming, facts);
        preview.outputDepth = facts.outputDepth;
        if (!finished.Ready()) return false;
        std::string error;
        const std::string file =
            TemporaryFor(finished, s.formatId, s.saveFlags, workFolder + "preview", &error);
        if (file.empty()) {
          if (s.failureReason.empty()) s.failureReason = error;
          return false;
        }
        if (afterConverted) afterConverted();
        preview.outputBytes = FileSize(file);
        if (Bitmap header = Adopt(FreeImage_Load(FIF_JPEG, file.c_str(), FIF_LOAD_NOPIXELS))) {
          preview.outputWidth = WidthOf(header);
          preview.outputHeight = HeightOf(header);
        }
        preview.converted = ToPicture(LoadReduced(file, pictureLimit), pictureLimit);
        DiscardTemporary(file);
        return preview.converted.width > 0;
      });
  if (!converted) {
    preview.failure = run.failureReason.empty() ? "cannot convert the page" : run.failureReason;
    return preview;
  }

  const Settings plain = PlainSettings(pictureLimit);
  RunState plainRun = run;
  PrepareOutputFormat(plain, plainRun, state.outputExtension);
  // Pages that fit are decoded whole and shown as they are, without a trip through the encoder.
  plainRun.streamingMinPixels = int64_t{pictureLimit} * pictureLimit + 1;
  ConvertPages(plain, plainRun, {}, [&](FinishedPage& finished, const PageFacts&, RunState&) {
    preview.original = PictureOf(finished, pictureLimit);
    return preview.original.width > 0;
  });
  // A page stored turned is shown upright.
  const PreviewPicture& shown = preview.original;
  if ((shown.width > shown.height) != (preview.pageWidth > preview.pageHeight) &&
      shown.width != shown.height) {
    std::swap(preview.pageWidth, preview.pageHeight);
  }
  if (preview.original.width == 0) {
    preview.failure =
        plainRun.failureReason.empty() ? "cannot decode the page" : plainRun.failureReason;
  }
  return preview;
}

}  // namespace pictorix
