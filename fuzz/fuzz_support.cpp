/*
 * Gives the fuzz targets a file held only in memory, a private scratch folder, an emptiness check
 * and a reporting abort. MemoryFile wraps an anonymous memory file whose /proc/self/fd path other
 * code opens like a disk file, and Write refills it for each input. PrivateFolder makes its folder
 * on first call and removes it at normal exit.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "settings/printable_text.h"

namespace pictorix::fuzz {

MemoryFile::MemoryFile() {
  fd_ = memfd_create("pictorix-fuzz", MFD_CLOEXEC);
  if (fd_ < 0) Fail("memfd_create failed");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { close(fd_); }

const std::string& MemoryFile::Write(std::string_view bytes) {
  // Emptying first matters: without it, a shorter input would keep the tail of the previous,
  // longer one.
  if (ftruncate(fd_, 0) != 0) Fail("cannot empty the memory file");
  size_t written = 0;
  while (written < bytes.size()) {
    // pwrite may write fewer bytes than asked, so each pass resumes at offset `written`.
    const ssize_t n =
        pwrite(fd_, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
    if (n <= 0) Fail("cannot fill the memory file");
    written += static_cast<size_t>(n);
  }
  return path_;
}

namespace {

struct Folder {
  std::string path;
  Folder() {
    std::error_code ec;
    const bool shm = std::filesystem::is_directory("/dev/shm", ec);
    std::string pattern =
        (shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
        "/pictorix-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create a private folder");
    path = pattern + "/";
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& PrivateFolder() {
  // A function-local static is built on first call, and its destructor runs at normal exit,
  // deleting the folder.
  static const Folder folder;
  return folder.path;
}

bool FolderIsEmpty(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened counts as not empty, so the caller's check fails rather than
  // passing.
  if (dir == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") empty = false;
  }
  closedir(dir);
  return empty;
}

void Fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\n*** %.*s", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, ": \"%s\"", PrintableText(detail).c_str());
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace pictorix::fuzz
