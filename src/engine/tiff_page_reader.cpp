#include "engine/tiff_page_reader.h"

#include <unistd.h>

#include <algorithm>

namespace pictorix {
namespace {

constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagJpegStream = 513;
constexpr uint16_t kTagJpegStreamLength = 514;

// Directories of real files have a few dozen entries; this only bounds what a broken one costs.
constexpr uint64_t kMaxDirectoryEntries = 4096;

struct ByteOrder {
  bool bigEndian = false;

  uint64_t Read(const uint8_t* bytes, int size) const {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
      value |= static_cast<uint64_t>(bytes[i]) << shift;
    }
    return value;
  }
};

bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size) {
  return pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The single integer value held in a directory entry's value field, if it has one.
std::optional<uint64_t> InlineValue(const uint8_t* entry, bool bigTiff, const ByteOrder& order) {
  const uint16_t type = static_cast<uint16_t>(order.Read(entry + 2, 2));
  const uint64_t count = bigTiff ? order.Read(entry + 4, 8) : order.Read(entry + 4, 4);
  const uint8_t* value = entry + (bigTiff ? 12 : 8);
  if (count != 1) return std::nullopt;
  switch (type) {
    case TIFF_SHORT:
      return order.Read(value, 2);
    case TIFF_LONG:
    case TIFF_IFD:
      return order.Read(value, 4);
    case TIFF_LONG8:
    case TIFF_IFD8:
      if (bigTiff) return order.Read(value, 8);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

TiffPageReader::~TiffPageReader() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

std::optional<TiffPageTags> TiffPageReader::Read(int page) {
  if (!opened_) {
    opened_ = true;
    tiff_ = TIFFOpen(path_.c_str(), "r");
  }
  if (tiff_ == nullptr || page < 0 || page > 0xFFFF) return std::nullopt;
  if (!TIFFSetDirectory(tiff_, static_cast<tdir_t>(page))) return std::nullopt;

  // libtiff fills in "none" for a directory without a Compression tag, so whether the tag is
  // there at all, and the JPEG stream tags whatever the codec, are read from the raw entries.
  const int fd = TIFFFileno(tiff_);
  const bool bigTiff = TIFFIsBigTIFF(tiff_) != 0;
  const uint64_t directory = TIFFCurrentDirOffset(tiff_);
  uint8_t header[2];
  uint8_t countBytes[8];
  if (!ReadAt(fd, 0, header, sizeof header)) return std::nullopt;
  const ByteOrder order{header[0] == 'M'};
  const int countSize = bigTiff ? 8 : 2;
  if (!ReadAt(fd, directory, countBytes, countSize)) return std::nullopt;
  const uint64_t count = std::min(order.Read(countBytes, countSize), kMaxDirectoryEntries);
  const size_t entrySize = bigTiff ? 20 : 12;
  std::vector<uint8_t> entries(count * entrySize);
  if (!ReadAt(fd, directory + countSize, entries.data(), entries.size())) return std::nullopt;

  TiffPageTags tags;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = entries.data() + i * entrySize;
    const uint16_t tag = static_cast<uint16_t>(order.Read(entry, 2));
    if (tag == kTagCompression) {
      uint16_t compression = 1;
      TIFFGetField(tiff_, TIFFTAG_COMPRESSION, &compression);
      tags.compression = compression;
    } else if (tag == kTagJpegStream) {
      tags.jpegStreamOffset = InlineValue(entry, bigTiff, order).value_or(0);
    } else if (tag == kTagJpegStreamLength) {
      tags.jpegStreamLength = InlineValue(entry, bigTiff, order).value_or(0);
    }
  }
  uint32_t iccSize = 0;
  void* iccData = nullptr;
  if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &iccSize, &iccData) && iccData != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(iccData);
    tags.iccProfile.assign(bytes, bytes + iccSize);
  }
  return tags;
}

}  // namespace pictorix
