// Reads, with libtiff, what FreeImage does not pass on from a TIFF page's directory: the
// Compression tag, the old-style JPEG stream tags, an intact copy of the ICC profile, and the
// page's declared size, so that a page can be judged before anything is decoded. Pages are
// walked in order, one directory after the other, so that a file of many pages costs time in
// proportion to its pages; each page is then decoded on its own (DecodePage), without FreeImage
// walking the directories before it again.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/bitmap.h"

namespace pictorix {

struct LibtiffDecode;

inline constexpr uint16_t kOldStyleJpegCompression = 6;

struct TiffPageTags {
  // Absent when the directory has no Compression tag at all (not the same as 1, none).
  std::optional<uint16_t> compression;
  uint64_t jpegStreamOffset = 0;    // JPEGInterchangeFormat; 0 when the directory names none
  uint64_t jpegStreamLength = 0;    // JPEGInterchangeFormatLength; 0 when not given
  std::vector<uint8_t> iccProfile;  // empty when the page has none

  uint64_t directoryOffset = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samplesPerPixel = 1;
  uint16_t bitsPerSample = 1;
  uint16_t photometric = 0;       // PhotometricInterpretation; 0 (min-is-white) when absent
  bool photometricGiven = false;  // whether the directory has the tag at all
  bool separatePlanes = false;    // PlanarConfiguration 2: one plane per sample
  uint16_t orientation = 1;       // how the stored rows and columns are to be shown; 1 is top-left
  // The size of the page's pixel data as stored without compression.
  uint64_t uncompressedBytes = 0;
};

// Opens the file on first use and keeps it open for the pages that follow.
class TiffPageReader {
 public:
  explicit TiffPageReader(std::string path) : path_(std::move(path)) {}
  ~TiffPageReader();
  TiffPageReader(const TiffPageReader&) = delete;
  TiffPageReader& operator=(const TiffPageReader&) = delete;

  // The number of pages along the main chain; 0 when the file cannot be read as a TIFF.
  int PageCount();

  // The tags of page `page` (directories counted from 0 along the main chain, as FreeImage
  // counts pages); nothing when the file or that directory cannot be read. Asking for the page
  // after the one read last costs one directory; going back walks from the start.
  std::optional<TiffPageTags> Read(int page);

  // Decodes page `page` with FreeImage from that page's directory alone. Read(page) must have
  // succeeded. Null when FreeImage cannot decode it, or must not be given it
  // (FreeImageTakesLayout).
  Bitmap DecodePage(const TiffPageTags& tags);

  // Decodes page `page` with libtiff, for the pages FreeImage cannot decode (or must not, see
  // NeedsProfileConversion). Read(page) must have been the last call.
  LibtiffDecode DecodeWithLibtiff(const TiffPageTags& tags);

  // Gives `image`, decoded by libtiff, the metadata and resolution FreeImage reads from the
  // page, so that the output carries them as it does for pages FreeImage decodes.
  void CopyPageInformation(const TiffPageTags& tags, FIBITMAP* image);

  // The size of the file in bytes.
  uint64_t FileSize();

  // libtiff's handle, on the directory of the page read last; null when the file is unreadable.
  TIFF* Directory() { return Open() ? tiff_ : nullptr; }

 private:
  bool Open();
  Bitmap LoadThroughView(const TiffPageTags& tags, int flags);

  std::string path_;
  TIFF* tiff_ = nullptr;
  bool opened_ = false;
  int current_ = -1;  // the directory libtiff holds now; -1 before the first
};

// Whether FreeImage's TIFF reader may be handed a page stored like this. It trusts the sample
// layout a directory declares and writes past its buffers on layouts it was never made for (RGB
// with two samples, grey with eight, separate planes of less than a byte), so only the layouts
// it really reads go to it; libtiff's decoder reads or refuses the rest.
bool FreeImageTakesLayout(const TiffPageTags& tags);

// Whether this build's libtiff decodes `compression`.
bool IsCompressionSupported(uint16_t compression);

}  // namespace pictorix
