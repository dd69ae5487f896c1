/*
 * Turns the per-format output settings into FreeImage save flags and fixes a run's output format.
 * The settings hold small indexes, and Pick maps each one through a per-format table to library
 * constants. PrepareOutputFormat lower-cases the extension first, so the lower-case comparisons in
 * SaveFlagsFor match. It then fills the run state's extension, format id, depth and flags. The
 * depth is looked up by name in the settings table as "<EXT> BPP".
 */
#include "engine/encode/output_format.h"

#include <FreeImage.h>

#include <string>
#include <variant>

#include "settings/format_catalogue.h"
#include "settings/settings_table.h"
#include "settings/text_case.h"

namespace pictorix {
namespace {

// The value of `key` in `table`, or 0 for a setting value the table does not list.
template <size_t N>
int32_t Pick(const int32_t (&table)[N], int32_t key) {
  // A negative or too large key gives 0, which sets no flag from that group; e.g. jpgChroma 5
  // against the four entries of kChroma gives 0.
  return key >= 0 && static_cast<size_t>(key) < N ? table[key] : 0;
}

int32_t JpegFlags(const Settings& settings) {
  static constexpr int32_t kChroma[] = {JPEG_SUBSAMPLING_444, JPEG_SUBSAMPLING_422,
                                        JPEG_SUBSAMPLING_420, JPEG_SUBSAMPLING_411};
  static constexpr int32_t kMode[] = {0, JPEG_BASELINE, JPEG_OPTIMIZE, JPEG_PROGRESSIVE};
  // The quality number is ORed in as it is, beside the two picked flags; mode index 0 adds no
  // flag.
  return settings.jpgQuality | Pick(kChroma, settings.jpgChroma) | Pick(kMode, settings.jpgSaveAs);
}

int32_t TiffFlags(const Settings& settings) {
  static constexpr int32_t kCompression[] = {TIFF_NONE,     TIFF_CCITTFAX3, TIFF_CCITTFAX4,
                                             TIFF_PACKBITS, TIFF_DEFLATE,   TIFF_ADOBE_DEFLATE,
                                             TIFF_LZW,      TIFF_JPEG,      TIFF_LOGLUV};
  // A tiffColorMode of 1 adds CMYK to whichever compression is picked; any other value adds
  // nothing.
  return Pick(kCompression, settings.tiffCompression) |
         (settings.tiffColorMode == 1 ? TIFF_CMYK : 0);
}

// The per-format depth setting ("JPG BPP", "TIFF BPP", ...) as the settings table names it.
int32_t DepthSettingFor(const Settings& settings, std::string_view extension) {
  // For example, extension "tiff" looks up "TIFF BPP" in the "Output" section.
  const SettingDef* def = FindSetting("Output", ToUpperAscii(extension) + " BPP");
  if (def == nullptr) return 0;
  // A setting whose field is not an int32_t member gives 0, the same as no setting, and so counts
  // as automatic depth.
  const auto* member = std::get_if<int32_t Settings::*>(&def->field);
  return member != nullptr ? settings.**member : 0;
}

}  // namespace

int32_t SaveFlagsFor(const Settings& settings, std::string_view extension) {
  // The names compared are lower case, so the caller must lower the extension first.
  if (extension == "bmp") {
    static constexpr int32_t kCompression[] = {0, BMP_SAVE_RLE};
    return Pick(kCompression, settings.bmpCompression);
  }
  if (extension == "exr") {
    static constexpr int32_t kCompression[] = {EXR_NONE, EXR_ZIP, EXR_PIZ, EXR_PXR24, EXR_B44};
    return Pick(kCompression, settings.exrCompression);
  }
  if (extension == "jpg") return JpegFlags(settings);
  if (extension == "jxr") return JXR_LOSSLESS;
  if (extension == "png") {
    static constexpr int32_t kCompression[] = {PNG_Z_NO_COMPRESSION, PNG_Z_BEST_SPEED,
                                               PNG_Z_DEFAULT_COMPRESSION, PNG_Z_BEST_COMPRESSION};
    return Pick(kCompression, settings.pngCompression) |
           (settings.pngInterlaced != 0 ? PNG_INTERLACED : 0);
  }
  if (extension == "tga") {
    static constexpr int32_t kCompression[] = {0, TARGA_SAVE_RLE};
    return Pick(kCompression, settings.tgaCompression);
  }
  if (extension == "tiff") return TiffFlags(settings);
  if (extension == "webp") {
    // WebP has no quality 100: the top of the scale means lossless.
    return settings.webpQuality == 100 ? WEBP_LOSSLESS : settings.webpQuality;
  }
  return 0;
}

void PrepareOutputFormat(const Settings& settings, RunState& state, std::string_view extension) {
  state.outputExtension = ToLowerAscii(extension);
  const OutputFormatEntry* format = FindOutputFormat(state.outputExtension);
  state.formatId = format != nullptr ? format->formatId : FIF_UNKNOWN;
  state.outputDepth = DepthSettingFor(settings, state.outputExtension);
  state.automaticDepth = state.outputDepth == 0;
  state.saveFlags = SaveFlagsFor(settings, state.outputExtension);
}

}  // namespace pictorix
