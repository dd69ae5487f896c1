// Brightness, contrast, gamma and inversion, greyscale, threshold and dithering, governed by the
// settings of group "Adjustment". Each stage leaves the image alone when its switch is off and
// works on the previous stage's result when several are on.
#pragma once

#include <FreeImage.h>

#include <cstdint>

#include "engine/bitmap.h"
#include "settings/settings.h"

namespace pictorix {

// Adjusts brightness, contrast, gamma and inversion in place; images below 8 or above 32 bits
// per pixel are first brought to 24 bits and the pipeline continues with that copy.
Bitmap ColorCorrectionStage(Bitmap image, const Settings& settings);

// An 8-bit greyscale copy.
Bitmap GreyscaleStage(Bitmap image, const Settings& settings);

// A 1-bit image: black below "Image Threshold", white from it on.
Bitmap ThresholdStage(Bitmap image, const Settings& settings);

// A 1-bit image dithered with "Image Dither Algorithm".
Bitmap DitherStage(Bitmap image, const Settings& settings);

// The FreeImage dither for an "Image Dither Algorithm" value; Floyd-Steinberg for unknown values.
FREE_IMAGE_DITHER DitherAlgorithmFor(int32_t algorithm);

}  // namespace pictorix
