/*
 * Holds a single-instance advisory lock taken with flock, and builds the runtime-folder paths that
 * the lock file and the handover socket share.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace pictorix {

InstanceLock::InstanceLock(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // LOCK_NB makes the attempt fail at once instead of waiting when the lock is held elsewhere. A
  // failed open also leaves held_ false.
  held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
  fd_ = -1;
  held_ = false;
}

std::string RuntimeFolder(const std::string& dataFolder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative or unset XDG_RUNTIME_DIR falls back to the data folder.
  std::string folder = (runtime != nullptr && runtime[0] == '/') ? runtime : dataFolder;
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

std::string InstanceLockPath(const std::string& dataFolder, const std::string& titleWithVersion) {
  return RuntimeFolder(dataFolder) + titleWithVersion + ".lock";
}

bool EnsureFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace pictorix
