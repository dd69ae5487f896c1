// Rotation, resizing and mirroring, governed by the settings of group "Transform".
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/bitmap.h"
#include "settings/settings.h"

namespace pictorix {

// Turns and mirrors a page as its TIFF Orientation tag (1..8) says, so that it shows as viewers
// show it, when "TIFF Orientation" is on. Values outside 2..8 leave the page as it is.
Bitmap OrientationStage(Bitmap image, const Settings& settings, uint16_t orientation);

// Rotates by "Image Rotation" degrees (1..359 only) when "Do Image Rotation" is on. Type 0 grows
// the canvas and fills the corners with "Image Rotation Back Color"; type 1 turns about the
// centre within the same canvas. Images of 16 bits per pixel or less, or above 32, are first
// brought to 24 bits, so the rotated image is 24 or 32 bits deep.
Bitmap RotateStage(Bitmap image, const Settings& settings);

struct PageSize {
  int width = 0;
  int height = 0;
};

// The size the resize stage brings a page of `width` x `height` to; nothing when it leaves the
// page as it is.
std::optional<PageSize> ResizedSize(const Settings& settings, int width, int height);

// Rescales to the requested size when "Do Image Resize" is on; `width` and `height` are the
// image's current size.
Bitmap ResizeStage(Bitmap image, const Settings& settings, int width, int height);

// The resampling filter for an "Image Resize Algorithm" value; bicubic for unknown values.
FREE_IMAGE_FILTER ResizeFilterFor(int32_t algorithm);

// Mirrors left-right, then top-bottom, as the two flip settings ask, in place.
Bitmap FlipStage(Bitmap image, const Settings& settings);

// A six-digit RRGGBB text as a colour value: red in bits 0-7, green in 8-15, blue in 16-23 and
// `alpha`, when given, in 24-31. Any other length gives black. Each pair is read as far as it
// holds hexadecimal digits ("1G" is 1, "G1" is 0).
uint32_t ParseHexColor(std::string_view text, std::optional<uint8_t> alpha = std::nullopt);

}  // namespace pictorix
