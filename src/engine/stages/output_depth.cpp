/*
 * Decides each page's output depth and converts to it. OutputDepthStage either takes the fixed
 * depth from the run state or chooses one from the format catalogue's allowed depths for the
 * page's source depth. It writes that depth into the state's outputDepth and outputBpp, then
 * passes a page already at that depth through unchanged. Any other page goes to ConvertDepth,
 * which makes a single FreeImage conversion per depth, going through 24 bits first where the
 * converter needs it.
 */
#include "engine/stages/output_depth.h"

#include <string_view>
#include <vector>

#include "settings/format_catalogue.h"

namespace pictorix {
namespace {

int ChooseAutomaticDepth(std::string_view extension, int sourceDepth) {
  const OutputFormatEntry* format = FindOutputFormat(extension);
  // An extension missing from the catalogue gives depth 0, which ConvertDepth has no case for.
  if (format == nullptr) return 0;
  const std::vector<int> allowed = ParseDepthList(format->depths);
  for (int depth : allowed) {
    // The list is scanned in its stored order, so with {1, 8, 24} a 16-bit source gets 24, and a
    // 48-bit source passes every entry and gets the last, 24.
    if (depth >= sourceDepth) return depth;
  }
  return allowed.empty() ? 0 : allowed.back();
}

// Formats whose 8-bit form is greyscale; the others get a 256-colour palette.
bool TakesGreyscaleAtEight(std::string_view extension) {
  return extension == "j2k" || extension == "jp2" || extension == "jpg" || extension == "jxr";
}

Bitmap ConvertDepth(Bitmap image, int depth, std::string_view extension) {
  switch (depth) {
    case 1:
      return Adopt(FreeImage_Dither(image.get(), FID_FS));
    case 4:
      return Adopt(FreeImage_ConvertTo4Bits(image.get()));
    case 8:
      if (TakesGreyscaleAtEight(extension)) return Adopt(FreeImage_ConvertTo8Bits(image.get()));
      // The quantizer takes 24-bit input only.
      if (BppOf(image) != 24) image = To24Bits(std::move(image));
      if (!image) return image;
      return Adopt(FreeImage_ColorQuantizeEx(image.get(), FIQ_WUQUANT, 256, 0, nullptr));
    case 16:
      // Deeper than 32 bits goes to 24 first, and only then is packed into 16.
      if (BppOf(image) > 32) image = To24Bits(std::move(image));
      if (!image) return image;
      // These two take 5-5-5 packing; every other format gets 5-6-5.
      if (extension == "ico" || extension == "tga") {
        return Adopt(FreeImage_ConvertTo16Bits555(image.get()));
      }
      return Adopt(FreeImage_ConvertTo16Bits565(image.get()));
    case 24:
      return Adopt(FreeImage_ConvertTo24Bits(image.get()));
    case 32:
      return Adopt(FreeImage_ConvertTo32Bits(image.get()));
    case 48:
      return Adopt(FreeImage_ConvertToRGB16(image.get()));
    case 96:
      return Adopt(FreeImage_ConvertToRGBF(image.get()));
    default:
      return nullptr;
  }
}

}  // namespace

int OutputDepthFor(const RunState& state, int sourceDepth) {
  return state.automaticDepth ? ChooseAutomaticDepth(state.outputExtension, sourceDepth)
                              : state.outputDepth;
}

Bitmap OutputDepthStage(Bitmap image, RunState& state) {
  // Recomputed per page, since in automatic mode the result depends on that page's source depth.
  state.outputDepth = OutputDepthFor(state, state.sourceDepth);
  state.outputBpp = state.outputDepth;
  if (!image) return image;
  if (BppOf(image) == state.outputDepth) return image;
  return ConvertDepth(std::move(image), state.outputDepth, state.outputExtension);
}

}  // namespace pictorix
