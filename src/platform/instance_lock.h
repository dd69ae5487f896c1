// The window front end runs once per user: an advisory lock on a file named after the title.
#pragma once

#include <string>

namespace pictorix {

class InstanceLock {
 public:
  // Takes the lock on `path`; Held() tells whether it was free.
  explicit InstanceLock(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  bool Held() const { return held_; }
  // Lets the next copy start; the window gives the lock up as soon as it has closed.
  void Release();

 private:
  int fd_ = -1;
  bool held_ = false;
};

// $XDG_RUNTIME_DIR, or the data folder when it is unset; with a trailing "/".
std::string RuntimeFolder(const std::string& dataFolder);

// The runtime folder + the title with version + ".lock".
std::string InstanceLockPath(const std::string& dataFolder, const std::string& titleWithVersion);

// Creates every missing level of a folder path; false when it does not exist afterwards.
bool EnsureFolder(const std::string& folder);

}  // namespace pictorix
