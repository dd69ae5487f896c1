#include "engine/encode/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "settings/path_text.h"

namespace pictorix {
namespace {

constexpr std::string_view kTemporaryPrefix = ".pictorix-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// Creates an empty file under a name no other thread or process uses, with the permissions a
// new output file gets. Empty when the folder cannot be written.
std::string CreateTemporaryFile(const std::string& folder) {
  static std::atomic<uint32_t> sequence{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%.*s%ld-%u%.*s", static_cast<int>(kTemporaryPrefix.size()),
                  kTemporaryPrefix.data(), static_cast<long>(getpid()), sequence.fetch_add(1),
                  static_cast<int>(kTemporarySuffix.size()), kTemporarySuffix.data());
    std::string path = folder + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) return {};  // a left-over name is skipped, anything else is final
  }
  return {};
}

std::string CannotWrite(int problem) {
  return std::string("cannot write: ") + std::strerror(problem);
}

struct MemoryCloser {
  void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using MemoryBlock = std::unique_ptr<FIMEMORY, MemoryCloser>;

}  // namespace

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t w = write(fd, bytes + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

namespace {

bool CopyFileContents(const std::string& from, const std::string& to, int& problem) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    problem = errno;
    return false;
  }
  const int out = open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = out >= 0;
  if (!ok) problem = errno;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    ok = WriteAll(out, reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
    if (!ok) problem = errno;
  }
  if (ok && fsync(out) != 0) {
    ok = false;
    problem = errno;
  }
  if (out >= 0 && close(out) != 0 && ok) {
    ok = false;
    problem = errno;
  }
  close(in);
  return ok;
}

}  // namespace

std::string WriteTemporary(const std::string& folder, const ContentWriter& write,
                           std::string* error) {
  std::string temporaryPath = CreateTemporaryFile(folder);
  if (temporaryPath.empty()) {
    if (error != nullptr) *error = CannotWrite(errno);
    return {};
  }
  const int fd = open(temporaryPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  std::string why = fd < 0 ? CannotWrite(errno) : "";
  if (why.empty() && !write(fd, why) && why.empty()) why = "cannot write";
  // The file is flushed before it takes its name; starting its writing to the disk now lets
  // the disk work while the next page is converted, so that the flush finds little to wait for.
  if (why.empty()) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (fd >= 0 && close(fd) != 0 && why.empty()) why = CannotWrite(errno);
  if (!why.empty()) {
    DiscardTemporary(temporaryPath);
    if (error != nullptr) *error = why;
    return {};
  }
  return temporaryPath;
}

std::string SaveToTemporary(const Bitmap& image, int32_t formatId, int32_t saveFlags,
                            const std::string& finalPath, std::string* error) {
  const auto failed = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return std::string();
  };
  if (!image) return failed("nothing to write");
  // FreeImage's own file writer ignores a failing last write (a full disk), so the image is
  // encoded into memory and the bytes written here, every write checked.
  MemoryBlock encoded(FreeImage_OpenMemory());
  if (!encoded || !FreeImage_SaveToMemory(static_cast<FREE_IMAGE_FORMAT>(formatId), image.get(),
                                          encoded.get(), saveFlags)) {
    return failed("cannot encode the image");
  }
  BYTE* bytes = nullptr;
  DWORD size = 0;
  if (!FreeImage_AcquireMemory(encoded.get(), &bytes, &size))
    return failed("cannot encode the image");
  return WriteTemporary(
      FolderPart(finalPath),
      [&](int fd, std::string& why) {
        if (WriteAll(fd, bytes, size)) return true;
        why = CannotWrite(errno);
        return false;
      },
      error);
}

namespace {

// How a committed file meets a file of its name: replaces it, leaves it (the commit fails), or
// goes beside it under the first free numbered name.
enum class Placement { Replace, Keep, Beside };

// Moves `from` to `to` unless a file of that name exists (errno EEXIST then).
bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without the flag: a hard link refuses an existing name just the same.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// Moves `from` to `finalPath` as `placement` says; beside an existing file it takes the first of
// `finalPath`, NumberedAlternative(2), (3)... that no file takes, naming it in `placed`. The test
// and the move are one step, so two runs writing into one folder never meet.
bool MoveIntoPlace(const std::string& from, const std::string& finalPath, Placement placement,
                   std::string* placed) {
  if (placement == Placement::Replace) return std::rename(from.c_str(), finalPath.c_str()) == 0;
  if (placement == Placement::Keep) return MoveNoReplace(from, finalPath);
  for (int number = 1; number < 100000; ++number) {
    const std::string candidate = number == 1 ? finalPath : NumberedAlternative(finalPath, number);
    if (MoveNoReplace(from, candidate)) {
      *placed = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool Commit(const std::string& temporaryPath, const std::string& finalPath, Placement placement,
            std::string* placed, std::string* error) {
  // On disk before the rename makes it the output, so a crash never leaves a short file under
  // the final name. Flushed here rather than where it is written: a run then waits for the disk
  // while its helpers go on converting the next files.
  const int fd = open(temporaryPath.c_str(), O_RDONLY | O_CLOEXEC);
  int problem = fd < 0 ? errno : 0;
  if (problem == 0 && fsync(fd) != 0) problem = errno;
  if (fd >= 0) close(fd);
  if (problem != 0) {
    DiscardTemporary(temporaryPath);
    if (error != nullptr) *error = CannotWrite(problem);
    return false;
  }
  if (MoveIntoPlace(temporaryPath, finalPath, placement, placed)) return true;
  problem = errno;
  bool committed = false;
  // The final folder may be another file system (a mount inside the output tree): copy the file
  // to a temporary there first, so the name still never shows a partly written file.
  if (problem == EXDEV) {
    const std::string nearTarget = CreateTemporaryFile(FolderPart(finalPath));
    problem = nearTarget.empty() ? errno : 0;
    if (!nearTarget.empty()) {
      committed = CopyFileContents(temporaryPath, nearTarget, problem) &&
                  MoveIntoPlace(nearTarget, finalPath, placement, placed);
      if (!committed && problem == 0) problem = errno;
      if (!committed) DiscardTemporary(nearTarget);
    }
  }
  DiscardTemporary(temporaryPath);
  if (!committed && error != nullptr) {
    *error = problem == EEXIST ? std::string("name already exists") : CannotWrite(problem);
  }
  return committed;
}

}  // namespace

std::string NumberedAlternative(const std::string& path, int number) {
  const std::string name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  const size_t cut =
      dot == std::string::npos || dot == 0 ? path.size() : path.size() - (name.size() - dot);
  return path.substr(0, cut) + " (" + std::to_string(number) + ")" + path.substr(cut);
}

bool CommitTemporary(const std::string& temporaryPath, const std::string& finalPath,
                     std::string* error, bool replace) {
  return Commit(temporaryPath, finalPath, replace ? Placement::Replace : Placement::Keep, nullptr,
                error);
}

bool CommitTemporaryBeside(const std::string& temporaryPath, const std::string& finalPath,
                           std::string& placed, std::string* error) {
  return Commit(temporaryPath, finalPath, Placement::Beside, &placed, error);
}

void DiscardTemporary(const std::string& temporaryPath) { unlink(temporaryPath.c_str()); }

int64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

bool CanWriteFolder(const std::string& folder, std::string* error) {
  // Creating a file says what permission bits cannot: a read-only mount, an ACL, a full
  // inode table, and the truth for a user who may write anywhere.
  const std::string probe = CreateTemporaryFile(folder);
  if (probe.empty()) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  DiscardTemporary(probe);
  return true;
}

int RemoveStaleTemporaries(const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryOutputName(name)) continue;
    // The name is the prefix, the creating process's id, "-", a sequence number, the suffix.
    const std::string_view rest = std::string_view(name).substr(kTemporaryPrefix.size());
    long owner = 0;
    const auto [end, problem] = std::from_chars(rest.data(), rest.data() + rest.size(), owner);
    if (problem != std::errc() || owner <= 0 || end == rest.data() + rest.size() || *end != '-') {
      continue;
    }
    // A process that still runs may be writing it; one that is gone never will again.
    if (kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH) stale.push_back(folder + name);
  }
  closedir(listing);
  int removed = 0;
  for (const std::string& path : stale) removed += unlink(path.c_str()) == 0;
  return removed;
}

bool IsTemporaryOutputName(const std::string& fileName) {
  return fileName.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
         fileName.starts_with(kTemporaryPrefix) && fileName.ends_with(kTemporarySuffix);
}

bool IsTemporaryOutputNameOf(const std::string& fileName, long processId) {
  const std::string owner = std::string(kTemporaryPrefix) + std::to_string(processId) + '-';
  return IsTemporaryOutputName(fileName) && fileName.starts_with(owner);
}

}  // namespace pictorix
