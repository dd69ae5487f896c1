// Pages stored with old-style JPEG compression (TIFF compression code 6). libtiff decodes many
// of them, but files whose directory points at a complete JPEG stream are decoded from that
// stream, and a page libtiff could not decode falls back to the file's first JPEG stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/bitmap.h"
#include "engine/decode/tiff_page_reader.h"

namespace pictorix {

// Picks the picture of an old-style JPEG page. `decoded` is FreeImage's own decode of the
// page, `decodedCleanly` whether FreeImage raised no message while decoding it.
//  1. A page whose directory names a complete JPEG stream is decoded from that stream.
//  2. Otherwise a page FreeImage decoded without complaint keeps that picture: its JPEG tables
//     sit in tags or in a tables-only stream and the image data in the strips, which only
//     libtiff puts together.
//  3. Otherwise the page is decoded from the file's first JPEG stream (a null image when the
//     file holds none, so the page fails rather than saving a black picture).
// When the file cannot be read again, the page keeps FreeImage's decode.
class OldStyleJpegResolver {
 public:
  explicit OldStyleJpegResolver(std::string path) : path_(std::move(path)) {}

  Bitmap Resolve(Bitmap decoded, bool decodedCleanly, const TiffPageTags& tags);

 private:
  const std::vector<uint8_t>* FileBytes();  // read once; null when unreadable

  std::string path_;
  std::vector<uint8_t> bytes_;
  bool loaded_ = false;
  bool readable_ = false;
};

// Offset of the first JPEG start-of-image marker (FF D8); 0 when there is none.
size_t FindFirstJpegStart(std::span<const uint8_t> bytes);

// Decodes a JPEG stream (accurate DCT, EXIF orientation applied); null when it does not decode.
Bitmap DecodeJpegStream(std::span<const uint8_t> bytes);

}  // namespace pictorix
