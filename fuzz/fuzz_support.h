// What the fuzz targets share: input bytes handed to code that reads files, without the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pictorix::fuzz {

// A file that lives in memory only. Code under test opens it by Path() like any file.
class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the whole content; returns Path().
  const std::string& Write(std::string_view bytes);
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// A folder of this process alone, with trailing "/", in memory (/dev/shm) where the system has
// that; removed with everything in it when the process ends normally.
const std::string& PrivateFolder();

// Whether `folder` holds nothing.
bool FolderIsEmpty(const std::string& folder);

// Reports a broken promise of the code under test on stderr and stops the run, so that the
// fuzzer keeps the input as a find.
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace pictorix::fuzz
