// Runs a command and reports what it cost: wall time, processor time of the command and all
// the processes it waited for, and the peak of the resident memory of the command and all its
// descendants together (sampled every 10 ms), which is what a machine running several helpers
// or threads must have.
//
//   bench_measure COMMAND [ARGUMENT...]
//
// Prints "wall_seconds cpu_seconds peak_megabytes exit_status" on one line to standard error.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The process and its descendants, through the children lists of all its threads.
void CollectTree(pid_t pid, std::vector<pid_t>& tree) {
  tree.push_back(pid);
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream children(tasks + "/" + entry->d_name + "/children");
    for (pid_t child; children >> child;) CollectTree(child, tree);
  }
  closedir(folder);
}

long ResidentPages(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COMMAND [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  const long pageSize = sysconf(_SC_PAGESIZE);
  long peak = 0;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    std::vector<pid_t> tree;
    CollectTree(child, tree);
    long pages = 0;
    for (const pid_t pid : tree) pages += ResidentPages(pid);
    peak = std::max(peak, pages);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  // A short run may end between two samples; the largest single process is a floor.
  const double peakMb = std::max(double(peak) * pageSize, double(usage.ru_maxrss) * 1024) / 1048576;
  std::fprintf(stderr, "%.3f %.3f %.1f %d\n", wall, cpu, peakMb,
               WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
