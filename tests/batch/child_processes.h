// Which processes a test has left behind. Once the test process adopts orphans, a helper that
// outlived the run that started it, or was never reaped, ends up as the test's own child; so
// "no children" after a run means no helper is left, running or dead.
#pragma once

#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pictorix::testing {

inline void AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

// The ids of the processes whose parent is `parent` (this process by default).
inline std::vector<pid_t> ChildProcesses(pid_t parent = getpid()) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ppid ...": the name may hold anything, so read after its last ")".
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parentId = 0;
    rest >> state >> parentId;
    if (parentId == parent) children.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

// Whether the running process `pid` ignores `signal`, as /proc says.
inline bool IgnoresSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigIgn:")) continue;
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    return (ignored >> (signal - 1) & 1) != 0;
  }
  return false;
}

}  // namespace pictorix::testing
