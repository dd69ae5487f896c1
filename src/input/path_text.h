// Small text helpers for paths and list lines.
#pragma once

#include <string>
#include <string_view>

namespace pictorix {

// Without leading and trailing spaces; tabs and other blanks stay.
inline std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Folders are held with a trailing "/".
inline std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace pictorix
