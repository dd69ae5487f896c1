/*
 * Reads the page's file into memory once per resolver and picks the picture of an old-style JPEG
 * page: first the JPEG stream its directory points at, then FreeImage's clean decode, then the
 * file's first JPEG stream. Each stream is decoded by FreeImage from memory.
 */
#include "engine/decode/old_style_jpeg.h"

#include <fstream>
#include <new>

namespace pictorix {

const std::vector<uint8_t>* OldStyleJpegResolver::FileBytes() {
  if (!loaded_) {
    // Set before reading, so a file that failed to read is not tried again on later pages.
    loaded_ = true;
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    // Opened at the end, tellg gives the file size; -1 marks a file that did not open.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size >= 0) {
      try {
        bytes_.resize(static_cast<size_t>(size));
        in.seekg(0);
        readable_ = static_cast<bool>(in.read(reinterpret_cast<char*>(bytes_.data()), size));
      } catch (const std::bad_alloc&) {
        // Too large to hold: readable_ stays false, so the page keeps FreeImage's decode.
        bytes_ = {};
      }
    }
  }
  return readable_ ? &bytes_ : nullptr;
}

Bitmap OldStyleJpegResolver::Resolve(Bitmap decoded, bool decodedCleanly,
                                     const TiffPageTags& tags) {
  const std::vector<uint8_t>* file = FileBytes();
  if (file == nullptr) return decoded;
  const std::span<const uint8_t> bytes(*file);

  const uint64_t offset = tags.jpegStreamOffset;
  if (offset > 0 && offset + 2 <= bytes.size() && bytes[offset] == 0xFF &&
      bytes[offset + 1] == 0xD8) {
    const uint64_t length = tags.jpegStreamLength;
    // A zero or overlong length runs to the end of the file: offset 200 in a 1000-byte file with
    // length 0 gives 800 bytes.
    const uint64_t size =
        length > 0 && length <= bytes.size() - offset ? length : bytes.size() - offset;
    Bitmap own = DecodeJpegStream(bytes.subspan(offset, size));
    if (own) return own;
  }
  if (decodedCleanly) return decoded;
  return DecodeJpegStream(bytes.subspan(FindFirstJpegStart(bytes)));
}

size_t FindFirstJpegStart(std::span<const uint8_t> bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xD8) return i;
  }
  return 0;
}

Bitmap DecodeJpegStream(std::span<const uint8_t> bytes) {
  // FreeImage takes a DWORD length, so larger spans are refused.
  if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
  // FreeImage only reads from the stream; the cast is for its C interface.
  FIMEMORY* stream =
      FreeImage_OpenMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (stream == nullptr) return nullptr;
  FreeImage_SeekMemory(stream, 0, SEEK_SET);
  Bitmap image = Adopt(FreeImage_LoadFromMemory(FIF_JPEG, stream, JPEG_ACCURATE | JPEG_EXIFROTATE));
  FreeImage_CloseMemory(stream);
  return image;
}

}  // namespace pictorix
