/*
 * Writes output images without ever exposing a partly written file under the final name: the image
 * is saved to a hidden temporary file in the target folder, then renamed over the final path. When
 * that rename crosses file systems, the data is copied to a second temporary in the target folder
 * and renamed from there. Callers use SaveOutputFile, or SaveToTemporary followed by
 * CommitTemporary or DiscardTemporary. Temporary names carry the process id, so a process's own
 * leftovers can be told from another's.
 */
#include "engine/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "settings/path_text.h"

namespace pictorix {
namespace {

constexpr std::string_view kTemporaryPrefix = ".pictorix-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// Creates an empty file under a name no other thread or process uses, with the permissions a
// new output file gets. Empty when the folder cannot be written.
std::string CreateTemporaryFile(const std::string& folder) {
  // Shared by all threads, so two threads of one process never build the same name; the pid
  // separates processes.
  static std::atomic<uint32_t> sequence{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%.*s%ld-%u%.*s", static_cast<int>(kTemporaryPrefix.size()),
                  kTemporaryPrefix.data(), static_cast<long>(getpid()), sequence.fetch_add(1),
                  static_cast<int>(kTemporarySuffix.size()), kTemporarySuffix.data());
    std::string path = folder + name;
    // O_EXCL claims the name atomically and fails with EEXIST if it is already present; 0666 is
    // still reduced by the umask.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) return {};  // a left-over name is skipped, anything else is final
  }
  return {};
}

bool CopyFileContents(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = out >= 0;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // An interrupted read is retried; any other error ends the loop with failure.
      ok = errno == EINTR;
      continue;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A write of zero bytes counts as failure, so the loop cannot spin forever.
      ok = w > 0;
      if (ok) done += w;
    }
  }
  // Close can report delayed write errors, so its result decides success too.
  if (out >= 0 && close(out) != 0) ok = false;
  close(in);
  return ok;
}

}  // namespace

std::string SaveToTemporary(const Bitmap& image, int32_t formatId, int32_t saveFlags,
                            const std::string& finalPath) {
  if (!image) return {};
  std::string temporaryPath = CreateTemporaryFile(FolderPart(finalPath));
  if (temporaryPath.empty()) return {};
  if (!FreeImage_Save(static_cast<FREE_IMAGE_FORMAT>(formatId), image.get(), temporaryPath.c_str(),
                      saveFlags)) {
    DiscardTemporary(temporaryPath);
    return {};
  }
  return temporaryPath;
}

bool CommitTemporary(const std::string& temporaryPath, const std::string& finalPath) {
  // On one file system the rename replaces finalPath in a single step.
  if (std::rename(temporaryPath.c_str(), finalPath.c_str()) == 0) return true;
  bool committed = false;
  // The final folder may be another file system (a mount inside the output tree): copy the file
  // to a temporary there first, so the name still never shows a partly written file.
  if (errno == EXDEV) {
    const std::string nearTarget = CreateTemporaryFile(FolderPart(finalPath));
    if (!nearTarget.empty()) {
      committed = CopyFileContents(temporaryPath, nearTarget) &&
                  std::rename(nearTarget.c_str(), finalPath.c_str()) == 0;
      if (!committed) DiscardTemporary(nearTarget);
    }
  }
  // The source temporary is removed whether or not the commit succeeded.
  DiscardTemporary(temporaryPath);
  return committed;
}

void DiscardTemporary(const std::string& temporaryPath) { unlink(temporaryPath.c_str()); }

bool SaveOutputFile(const Bitmap& image, int32_t formatId, int32_t saveFlags,
                    const std::string& finalPath) {
  const std::string temporaryPath = SaveToTemporary(image, formatId, saveFlags, finalPath);
  return !temporaryPath.empty() && CommitTemporary(temporaryPath, finalPath);
}

bool IsTemporaryOutputName(const std::string& fileName) {
  // The strict greater-than means the bare prefix plus suffix is not taken as a temporary name.
  return fileName.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
         fileName.starts_with(kTemporaryPrefix) && fileName.ends_with(kTemporarySuffix);
}

bool IsTemporaryOutputNameOf(const std::string& fileName, long processId) {
  // The trailing '-' keeps pid 12 from matching ".pictorix-123-..." files.
  const std::string owner = std::string(kTemporaryPrefix) + std::to_string(processId) + '-';
  return IsTemporaryOutputName(fileName) && fileName.starts_with(owner);
}

}  // namespace pictorix
