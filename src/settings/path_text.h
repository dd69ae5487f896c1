// Small text helpers for paths and list lines, shared by every subsystem.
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

// Everything up to and including the last "/"; empty when there is none.
inline std::string FolderPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The text after the last "/" (the whole path when there is none).
inline std::string FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace pictorix
