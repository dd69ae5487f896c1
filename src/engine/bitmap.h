// One owner per FreeImage bitmap. Every stage takes a Bitmap by value and returns the one the
// pipeline continues with, so a replaced image is freed the moment its handle goes away and no
// path, including the failing ones, can leak or free twice.
#pragma once

#include <FreeImage.h>

#include <memory>

namespace pictorix {

struct BitmapDeleter {
  void operator()(FIBITMAP* image) const { FreeImage_Unload(image); }
};

using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// Takes ownership of what a FreeImage call returned (null stays null).
inline Bitmap Adopt(FIBITMAP* image) { return Bitmap(image); }

// Size and depth of a possibly null image; a null image measures 0.
inline int WidthOf(const Bitmap& image) {
  return image ? static_cast<int>(FreeImage_GetWidth(image.get())) : 0;
}
inline int HeightOf(const Bitmap& image) {
  return image ? static_cast<int>(FreeImage_GetHeight(image.get())) : 0;
}
inline int BppOf(const Bitmap& image) {
  return image ? static_cast<int>(FreeImage_GetBPP(image.get())) : 0;
}

// The image converted to 24 bits per pixel; the input is released either way.
inline Bitmap To24Bits(Bitmap image) {
  if (!image) return image;
  return Adopt(FreeImage_ConvertTo24Bits(image.get()));
}

}  // namespace pictorix
