/*
 * Each stage takes the bitmap by value and returns the same one, a converted copy, or null when a
 * FreeImage call fails. Depths a FreeImage routine would refuse are first brought to 24 bits;
 * threshold and dither share that step through ToBinarisable.
 */
#include "engine/stages/colour_stages.h"

namespace pictorix {
namespace {

// FreeImage's threshold and dither work on 4- to 32-bit images only.
Bitmap ToBinarisable(Bitmap image) {
  const int bpp = BppOf(image);
  // Deeper images (48-bit, float) and 1-bit ones go to 24 bits; 4- to 32-bit images pass through
  // unmoved.
  return bpp > 32 || bpp < 4 ? To24Bits(std::move(image)) : std::move(image);
}

}  // namespace

Bitmap ColorCorrectionStage(Bitmap image, const Settings& settings) {
  if (!image || settings.doImageColorCorrection == 0) return image;
  const int bpp = BppOf(image);
  if (bpp < 8 || bpp > 32) {
    image = To24Bits(std::move(image));
    if (!image) return image;
  }
  // FreeImage reports "nothing to do" for neutral values as a failure; either way the image
  // is the one to go on with.
  FreeImage_AdjustColors(image.get(), settings.imageBrightness, settings.imageContrast,
                         static_cast<double>(settings.imageGamma), settings.imageInvert != 0);
  return image;
}

Bitmap GreyscaleStage(Bitmap image, const Settings& settings) {
  if (!image || settings.doImageGreyscale == 0) return image;
  if (BppOf(image) > 32) {
    image = To24Bits(std::move(image));
    if (!image) return image;
  }
  // Images of 32 bits or fewer, 1- and 4-bit included, go to FreeImage as they are, unlike in
  // colour correction.
  return Adopt(FreeImage_ConvertToGreyscale(image.get()));
}

Bitmap ThresholdStage(Bitmap image, const Settings& settings) {
  if (!image || settings.doImageThreshold == 0) return image;
  image = ToBinarisable(std::move(image));
  if (!image) return image;
  // Only the low byte of the setting counts: 300 becomes 44.
  return Adopt(FreeImage_Threshold(image.get(), static_cast<BYTE>(settings.imageThreshold & 0xFF)));
}

Bitmap DitherStage(Bitmap image, const Settings& settings) {
  if (!image || settings.doImageDither == 0) return image;
  image = ToBinarisable(std::move(image));
  if (!image) return image;
  return Adopt(FreeImage_Dither(image.get(), DitherAlgorithmFor(settings.imageDitherAlgorithm)));
}

// Values 1 to 6 pick the Bayer matrices, then the cluster ones; 0 and anything else give
// Floyd-Steinberg.
FREE_IMAGE_DITHER DitherAlgorithmFor(int32_t algorithm) {
  switch (algorithm) {
    case 1:
      return FID_BAYER4x4;
    case 2:
      return FID_BAYER8x8;
    case 3:
      return FID_BAYER16x16;
    case 4:
      return FID_CLUSTER6x6;
    case 5:
      return FID_CLUSTER8x8;
    case 6:
      return FID_CLUSTER16x16;
    default:
      return FID_FS;
  }
}

}  // namespace pictorix
