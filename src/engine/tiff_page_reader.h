// Reads, with libtiff, what FreeImage does not pass on from a TIFF page's directory: the
// Compression tag, the old-style JPEG stream tags, and an intact copy of the ICC profile.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pictorix {

inline constexpr uint16_t kOldStyleJpegCompression = 6;

struct TiffPageTags {
  // Absent when the directory has no Compression tag at all (not the same as 1, none).
  std::optional<uint16_t> compression;
  uint64_t jpegStreamOffset = 0;    // JPEGInterchangeFormat; 0 when the directory names none
  uint64_t jpegStreamLength = 0;    // JPEGInterchangeFormatLength; 0 when not given
  std::vector<uint8_t> iccProfile;  // empty when the page has none
};

// Opens the file on first use and keeps it open for the pages that follow.
class TiffPageReader {
 public:
  explicit TiffPageReader(std::string path) : path_(std::move(path)) {}
  ~TiffPageReader();
  TiffPageReader(const TiffPageReader&) = delete;
  TiffPageReader& operator=(const TiffPageReader&) = delete;

  // The tags of page `page` (directories counted from 0 along the main chain, as FreeImage
  // counts pages); nothing when the file or that directory cannot be read.
  std::optional<TiffPageTags> Read(int page);

 private:
  std::string path_;
  TIFF* tiff_ = nullptr;
  bool opened_ = false;
};

}  // namespace pictorix
