// File names may hold any byte but "/" and NUL: a line end or a terminal escape in a name
// would split a printed line or drive the user's terminal. Printed names go through this.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pictorix {

// `text` with each control character (below 0x20, and 0x7F) written as "\n", "\r", "\t" or
// "\xHH", and each backslash doubled so that the escapes cannot be mistaken for name text.
// Everything else, UTF-8 included, stays as it is.
inline std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace pictorix
