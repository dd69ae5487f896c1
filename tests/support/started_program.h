// A program started the way a shell starts a job, for tests that act on it while it runs:
// in a process group of its own, so that the test can signal the group as a terminal's Ctrl+C
// does; and ended with everything it started when the test leaves, whether it passed, failed
// or gave up half-way.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace pictorix::testing {

class StartedProgram {
 public:
  // Starts `program` with `arguments` in `workingFolder`, standard input and error from and to
  // /dev/null, standard output into a pipe that PrintedSoFar and Finish read. `prepare` runs in the
  // new process just before the program starts (to set signal dispositions, say).
  StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingFolder, const std::function<void()>& prepare = {}) {
    int output[2];
    if (pipe(output) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      // Should the test itself be killed, the program goes with it (and its helpers with it).
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(output[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDERR_FILENO);
      close(output[0]);
      close(output[1]);
      if (chdir(workingFolder.c_str()) != 0) _exit(127);
      if (prepare) prepare();
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(output[1]);
    output_ = output[0];
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
    // Set from both sides, so that a signal to the group cannot come before the group exists.
    if (pid_ > 0) setpgid(pid_, pid_);
  }
  ~StartedProgram() {
    if (pid_ > 0) {
      // The program, if it still runs, and whatever of its group is left.
      kill(-pid_, SIGKILL);
      if (!ended_) waitpid(pid_, nullptr, 0);
      // What of the group this process adopted (a subreaper adopts orphans) is reaped too.
      while (waitpid(-pid_, nullptr, 0) > 0 || errno == EINTR) {
      }
    }
    if (output_ >= 0) close(output_);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Id() const { return pid_; }

  // Sends `signal` to the program alone, or to its whole process group as a terminal does.
  void Signal(int signal) const { kill(pid_, signal); }
  void SignalGroup(int signal) const { kill(-pid_, signal); }

  // What the program has printed so far, without waiting.
  const std::string& PrintedSoFar() {
    char buffer[4096];
    for (ssize_t n; (n = read(output_, buffer, sizeof buffer)) > 0;) printed_.append(buffer, n);
    return printed_;
  }

  // Reads what the program prints until it ends, and how it ended: the exit code, or 128 plus
  // the signal that killed it.
  ProgramResult Finish() {
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) & ~O_NONBLOCK);
    ProgramResult result;
    char buffer[4096];
    for (ssize_t n; (n = read(output_, buffer, sizeof buffer)) > 0;) printed_.append(buffer, n);
    result.out = printed_;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      ended_ = true;
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.lines = SplitLines(result.out);
    return result;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string printed_;
  bool ended_ = false;
};

}  // namespace pictorix::testing
