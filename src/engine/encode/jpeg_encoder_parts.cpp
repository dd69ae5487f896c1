/*
 * Sends libjpeg's fatal errors to a long jump that carries the formatted message, and silences its
 * warnings.
 */
#include "engine/encode/jpeg_encoder_parts.h"

namespace pictorix {
namespace {

[[noreturn]] void LeaveEncoder(j_common_ptr info) {
  // This cast holds only because UseJpegErrors points err at the manager, which is the first
  // member of JpegErrors.
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

}  // namespace

void UseJpegErrors(jpeg_compress_struct* info, JpegErrors* errors) {
  info->err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = LeaveEncoder;
  errors->manager.output_message = IgnoreMessage;
}

}  // namespace pictorix
