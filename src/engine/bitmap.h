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

// An 8-bit greyscale bitmap (palette black to white); null when it cannot be had.
inline Bitmap AllocateGrey(int width, int height) {
  Bitmap image = Adopt(FreeImage_Allocate(width, height, 8));
  if (!image) return image;
  RGBQUAD* palette = FreeImage_GetPalette(image.get());
  for (int i = 0; i < 256; ++i) {
    palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  }
  return image;
}

// Gives `to`, made from `from` by a conversion FreeImage does not carry them through, the
// metadata and ICC profile of `from`.
inline void CopyMetadataAndProfile(FIBITMAP* from, FIBITMAP* to) {
  FreeImage_CloneMetadata(to, from);
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(from);
  if (profile != nullptr && profile->data != nullptr && profile->size > 0 &&
      FreeImage_GetICCProfile(to)->size == 0) {
    FreeImage_CreateICCProfile(to, profile->data, profile->size);
  }
}

// The image converted to 24 bits per pixel; the input is released either way.
inline Bitmap To24Bits(Bitmap image) {
  if (!image) return image;
  return Adopt(FreeImage_ConvertTo24Bits(image.get()));
}

}  // namespace pictorix
