// The second decoder: pages FreeImage cannot decode (odd sample sizes, 16-bit palettes, extra
// channels, separate subsampled planes, ...), and CMYK or Lab pages whose ICC profile has to be
// applied, are read with libtiff. The result is the kind of bitmap FreeImage makes for a page of
// that kind (8-bit grey, 24/32-bit colour, 16-bit grey or RGB(A), float grey or RGB), so every
// stage after decoding treats it as it treats FreeImage's own.
#pragma once

#include <tiffio.h>

#include <string>

#include "engine/bitmap.h"
#include "engine/decode/tiff_page_reader.h"

namespace pictorix {

struct LibtiffDecode {
  Bitmap image;         // null when the page could not be decoded
  std::string failure;  // why not, in a few words, when `image` is null
};

// Decodes the directory `tiff` holds now, the page `tags` were read from. CMYK and Lab pages are
// converted to sRGB through their ICC profile when they carry a usable one; other pages get the
// profile attached as it is. libtiff's errors about the data are counted as usual
// (ImageLibraryDataErrorCount); the caller decides what they mean.
LibtiffDecode DecodeWithLibtiff(TIFF* tiff, const TiffPageTags& tags);

// Whether a page is CMYK or Lab and carries an ICC profile for that colour space: its colours
// are only right when converted through the profile, which FreeImage does not do.
bool NeedsProfileConversion(const TiffPageTags& tags);

}  // namespace pictorix
