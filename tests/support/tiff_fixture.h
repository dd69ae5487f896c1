// Small TIFF inputs and a way to read back what a run wrote, for tests that convert files.
#pragma once

#include <FreeImage.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "support/temp_dir.h"

namespace pictorix::testing {

// Writes a TIFF of `pages` 24-bit pages. Page k is (width + 4k) x (height + 2k) and has a colour
// of its own that also depends on the path, so a page or file put under the wrong name shows.
// `flags` are FreeImage's TIFF save flags (0: its default compression).
inline bool WriteTestTiff(const std::string& path, int pages, int width = 24, int height = 16,
                          int flags = 0) {
  FIMULTIBITMAP* file = FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), TRUE, FALSE, TRUE, 0);
  if (file == nullptr) return false;
  const auto pathShade = static_cast<BYTE>(std::hash<std::string>{}(path) % 200);
  for (int page = 0; page < pages; ++page) {
    RGBQUAD colour{static_cast<BYTE>(40 * page), static_cast<BYTE>(30 + pathShade),
                   static_cast<BYTE>(200 - 30 * page), 0};
    FIBITMAP* image = FreeImage_AllocateEx(width + 4 * page, height + 2 * page, 24, &colour);
    FreeImage_AppendPage(file, image);
    FreeImage_Unload(image);
  }
  return FreeImage_CloseMultiBitmap(file, flags) != FALSE;
}

// Gives a file a fixed modification time (seconds since 1970).
inline void SetModificationTime(const std::string& path, int64_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A written file as the comparisons see it: its bytes, and whether it carries a given time.
struct FileState {
  std::string bytes;
  bool stamped = false;
  bool operator==(const FileState&) const = default;
  friend void PrintTo(const FileState& file, std::ostream* out) {
    *out << file.bytes.size() << " bytes" << (file.stamped ? ", stamped" : "");
  }
};
using FileTree = std::map<std::string, FileState>;

// Every file below `folder`, by relative path; `stamped` when its time is `stampTime`. (A page
// the timestamp does not reach keeps the time it was written, which differs from run to run.)
inline FileTree ReadTree(const std::string& folder, int64_t stampTime) {
  FileTree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    struct stat info {};
    stat(entry.path().c_str(), &info);
    tree[std::filesystem::relative(entry.path(), folder).string()] = {
        ReadBytes(entry.path()), info.st_mtim.tv_sec == stampTime};
  }
  return tree;
}

}  // namespace pictorix::testing
