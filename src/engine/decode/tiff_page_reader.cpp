#include "engine/decode/tiff_page_reader.h"

#include <FreeImage.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/decode/libtiff_decoder.h"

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

// Products of declared sizes, held at the largest value instead of wrapping around.
uint64_t SaturatingProduct(std::initializer_list<uint64_t> factors) {
  unsigned __int128 product = 1;
  for (const uint64_t factor : factors) {
    product *= factor;
    if (product > std::numeric_limits<uint64_t>::max()) return std::numeric_limits<uint64_t>::max();
  }
  return static_cast<uint64_t>(product);
}

// At least the bytes the page's pixels take stored without compression, as libtiff lays them
// out: the whole image when its samples are interleaved (subsampled YCbCr and tile padding
// included), its first plane when the planes are stored apart (later planes may be smaller).
uint64_t UncompressedBytes(TIFF* tiff, const TiffPageTags& tags, uint16_t planar) {
  if (tags.width == 0 || tags.height == 0) return 0;
  const bool separate = planar == PLANARCONFIG_SEPARATE;
  if (TIFFIsTiled(tiff)) {
    const uint64_t tile = TIFFTileSize64(tiff);
    const uint64_t planes = separate ? std::max<uint16_t>(tags.samplesPerPixel, 1) : 1;
    if (tile > 0) return SaturatingProduct({tile, TIFFNumberOfTiles(tiff) / planes});
  } else {
    const uint64_t image = TIFFVStripSize64(tiff, tags.height);
    if (image > 0) return image;
  }
  // libtiff refuses sizes beyond its own range; what is declared is at least this.
  const uint64_t rowBits = SaturatingProduct(
      {tags.width, separate ? uint64_t{1} : tags.samplesPerPixel, tags.bitsPerSample});
  return SaturatingProduct({rowBits / 8 + (rowBits % 8 != 0), tags.height});
}

// FreeImage reads a page through this view of the file: the file's own bytes, except that
// the header names the page's directory as the first one. FreeImage then decodes that page
// as the only one it sees, instead of walking every directory before it for each page.
struct PageView {
  int fd = -1;
  uint64_t size = 0;
  uint64_t position = 0;
  uint8_t header[16] = {};
  size_t headerSize = 0;
};

unsigned ReadView(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  auto& view = *static_cast<PageView*>(handle);
  if (size == 0) return 0;
  const uint64_t wanted = uint64_t{size} * count;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < wanted && view.position < view.size) {
    const uint64_t at = view.position;
    ssize_t got;
    if (at < view.headerSize) {
      got = static_cast<ssize_t>(std::min<uint64_t>(view.headerSize - at, wanted - done));
      std::memcpy(out + done, view.header + at, static_cast<size_t>(got));
    } else {
      got = pread(view.fd, out + done, static_cast<size_t>(wanted - done), static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
    }
    done += static_cast<uint64_t>(got);
    view.position += static_cast<uint64_t>(got);
  }
  return static_cast<unsigned>(done / size);
}

unsigned WriteNothing(void*, unsigned, unsigned, fi_handle) { return 0; }

int SeekView(fi_handle handle, long offset, int origin) {
  auto& view = *static_cast<PageView*>(handle);
  const int64_t base = origin == SEEK_SET   ? 0
                       : origin == SEEK_CUR ? static_cast<int64_t>(view.position)
                                            : static_cast<int64_t>(view.size);
  if (base + offset < 0) return -1;
  view.position = static_cast<uint64_t>(base + offset);
  return 0;
}

long TellView(fi_handle handle) {
  return static_cast<long>(static_cast<PageView*>(handle)->position);
}

}  // namespace

bool IsCompressionSupported(uint16_t compression) {
  return TIFFIsCODECConfigured(compression) != 0;
}

TiffPageReader::~TiffPageReader() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

bool TiffPageReader::Open() {
  if (!opened_) {
    opened_ = true;
    // Read, not mapped: a page streamed from a file of gigabytes would otherwise count every
    // byte of it as this process's memory.
    tiff_ = TIFFOpen(path_.c_str(), "rm");
    current_ = 0;
  }
  return tiff_ != nullptr;
}

int TiffPageReader::PageCount() {
  if (!Open()) return 0;
  return static_cast<int>(TIFFNumberOfDirectories(tiff_));
}

uint64_t TiffPageReader::FileSize() {
  struct stat info {};
  if (!Open() || fstat(TIFFFileno(tiff_), &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

Bitmap TiffPageReader::DecodePage(const TiffPageTags& tags) {
  if (!FreeImageTakesLayout(tags)) return nullptr;
  return LoadThroughView(tags, 0);
}

bool FreeImageTakesLayout(const TiffPageTags& tags) {
  const uint16_t samples = tags.samplesPerPixel;
  const uint16_t bits = tags.bitsPerSample;
  if (samples == 0 || bits == 0) return false;
  if (tags.separatePlanes && samples == 1 && bits < 8) return false;
  // Without the tag, a page is read as libtiff's decoder reads it: colour from three samples on.
  const uint16_t photometric = tags.photometricGiven ? tags.photometric
                               : samples >= 3        ? PHOTOMETRIC_RGB
                                                     : PHOTOMETRIC_MINISBLACK;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      return samples == 1 || (samples == 2 && (bits == 8 || bits == 16));  // with alpha
    case PHOTOMETRIC_RGB:
      return (samples == 3 || samples == 4) && bits >= 8;
    case PHOTOMETRIC_PALETTE:
      return samples == 1 && bits <= 8;
    case PHOTOMETRIC_SEPARATED:
      return (samples == 4 || samples == 5) && (bits == 8 || bits == 16);
    case PHOTOMETRIC_YCBCR:
      return samples == 3 && bits == 8;
    case PHOTOMETRIC_CIELAB:
      return (samples == 3 && (bits == 8 || bits == 16)) || (samples == 4 && bits == 8);
    default:
      // Masks, LogLuv, colour filter arrays: one to three samples, as such pages come.
      return samples <= 3;
  }
}

LibtiffDecode TiffPageReader::DecodeWithLibtiff(const TiffPageTags& tags) {
  if (!Open()) return {nullptr, "not a readable TIFF file"};
  return pictorix::DecodeWithLibtiff(tiff_, tags);
}

void TiffPageReader::CopyPageInformation(const TiffPageTags& tags, FIBITMAP* image) {
  const Bitmap header = LoadThroughView(tags, FIF_LOAD_NOPIXELS);
  if (!header || image == nullptr) return;
  FreeImage_CloneMetadata(image, header.get());
  FreeImage_SetDotsPerMeterX(image, FreeImage_GetDotsPerMeterX(header.get()));
  FreeImage_SetDotsPerMeterY(image, FreeImage_GetDotsPerMeterY(header.get()));
}

Bitmap TiffPageReader::LoadThroughView(const TiffPageTags& tags, int flags) {
  if (!Open()) return nullptr;
  PageView view;
  view.fd = TIFFFileno(tiff_);
  view.size = FileSize();
  if (!ReadAt(view.fd, 0, view.header, 4)) return nullptr;
  const ByteOrder order{view.header[0] == 'M'};
  const auto put = [&](size_t at, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = order.bigEndian ? 8 * (size - 1 - i) : 8 * i;
      view.header[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> shift);
    }
  };
  if (TIFFIsBigTIFF(tiff_)) {
    put(4, 8, 2);  // offset size
    put(6, 0, 2);
    put(8, tags.directoryOffset, 8);
    view.headerSize = 16;
  } else {
    put(4, tags.directoryOffset, 4);
    view.headerSize = 8;
  }
  FreeImageIO io{ReadView, WriteNothing, SeekView, TellView};
  return Adopt(FreeImage_LoadFromHandle(FIF_TIFF, &io, &view, flags));
}

std::optional<TiffPageTags> TiffPageReader::Read(int page) {
  if (!Open() || page < 0 || page > 0xFFFF) return std::nullopt;
  if (current_ < 0 || page < current_) {
    current_ = -1;
    if (!TIFFSetDirectory(tiff_, 0)) return std::nullopt;
    current_ = 0;
  }
  while (current_ < page) {
    if (!TIFFReadDirectory(tiff_)) {
      current_ = -1;  // libtiff's place in the chain is unknown now
      return std::nullopt;
    }
    ++current_;
  }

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
  tags.directoryOffset = directory;
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &tags.width);
  TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &tags.height);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &tags.samplesPerPixel);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &tags.bitsPerSample);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
  tags.photometricGiven = TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &tags.photometric) != 0;
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &tags.orientation);
  tags.separatePlanes = planar == PLANARCONFIG_SEPARATE;
  tags.uncompressedBytes = UncompressedBytes(tiff_, tags, planar);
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
