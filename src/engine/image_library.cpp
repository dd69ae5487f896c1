#include "engine/image_library.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <cstdarg>
#include <mutex>

namespace pictorix {
namespace {

thread_local uint64_t messageCount = 0;

void IgnoreTiffMessage(const char*, const char*, va_list) {}

void CountFreeImageMessage(FREE_IMAGE_FORMAT, const char*) { ++messageCount; }

}  // namespace

void InitialiseImageLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(IgnoreTiffMessage);
    TIFFSetWarningHandler(IgnoreTiffMessage);
    FreeImage_SetOutputMessage(CountFreeImageMessage);
  });
}

uint64_t ImageLibraryMessageCount() { return messageCount; }

}  // namespace pictorix
