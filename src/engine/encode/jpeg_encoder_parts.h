// What the streaming encoder and the stretch encoder share: the way out of libjpeg on an error,
// the rows they are fed and how an encoding ends.
#pragma once

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>

namespace pictorix {

// libjpeg's way out of an error is a long jump back into the function that set `jump`.
struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
};

// Points `info` at `errors`: libjpeg's errors then end in a long jump, its warnings are dropped.
void UseJpegErrors(jpeg_compress_struct* info, JpegErrors* errors);

// The rows the encoder takes, top to bottom: grey, or RGB.
class RowFeed {
 public:
  virtual ~RowFeed() = default;
  // Row `y`; null when it cannot be had.
  virtual const uint8_t* Row(uint32_t y) = 0;
};

enum class EncodeEnd { Done, RowUnreadable, EncoderFailed };

}  // namespace pictorix
