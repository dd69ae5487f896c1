#include "engine/image_library.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <cstdarg>
#include <mutex>
#include <string_view>

namespace pictorix {
namespace {

thread_local uint64_t messageCount = 0;
thread_local uint64_t dataErrorCount = 0;

void IgnoreTiffMessage(const char*, const char*, va_list) {}

// libtiff reports through its error handler pixel data it could not read, but also FreeImage
// asking for tags libtiff does not know (on every page of every file) and broken metadata next
// to intact pixels (an EXIF pointer into nowhere, private tags without values). Only the first
// kind says the page came out wrong; the others are raised by the directory and tag readers.
void CountTiffError(const char* module, const char*, va_list) {
  constexpr std::string_view kMetadataModules[] = {
      "TIFFFieldWithTag", "TIFFFetch",           "TIFFReadDirectory", "TIFFReadCustomDirectory",
      "TIFFReadEXIF",     "TIFFReadGPS",         "_TIFFVSetField",    "TIFFSetField",
      "TIFFVGetField",    "TIFFAdvanceDirectory"};
  const std::string_view name = module != nullptr ? module : "";
  for (const std::string_view prefix : kMetadataModules) {
    if (name.starts_with(prefix)) return;
  }
  ++dataErrorCount;
}

void CountFreeImageMessage(FREE_IMAGE_FORMAT, const char*) { ++messageCount; }

}  // namespace

void InitialiseImageLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(CountTiffError);
    TIFFSetWarningHandler(IgnoreTiffMessage);
    FreeImage_SetOutputMessage(CountFreeImageMessage);
  });
}

uint64_t ImageLibraryMessageCount() { return messageCount; }

uint64_t ImageLibraryDataErrorCount() { return dataErrorCount; }

}  // namespace pictorix
