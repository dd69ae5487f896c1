#include "batch/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "batch/conversion_helper.h"
#include "batch/helper_protocol.h"
#include "batch/memory_tuning.h"

extern char** environ;

namespace pictorix {
namespace {

// A descriptor above the ones the helper's standard streams and channel take, so that moving it
// to kHelperChannelFd in the new process is a real move that also drops close-on-exec.
int MoveAboveChannel(int fd) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kHelperChannelFd + 1);
  close(fd);
  return moved;
}

// This process's environment, with the allocator settings for converting.
class HelperEnvironment {
 public:
  HelperEnvironment() {
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (std::strncmp(*variable, "GLIBC_TUNABLES=", 15) != 0) texts_.emplace_back(*variable);
    }
    texts_.push_back("GLIBC_TUNABLES=" + TunablesForConversion(std::getenv("GLIBC_TUNABLES")));
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  char** Get() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

}  // namespace

std::unique_ptr<HelperProcess> HelperProcess::Start(const std::string& program, std::string* why) {
  const auto failed = [why](int problem) -> std::unique_ptr<HelperProcess> {
    if (why != nullptr) *why = std::strerror(problem);
    return nullptr;
  };
  int ends[2];
  // Close-on-exec, so that no helper holds another helper's socket open.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return failed(errno);
  const int ours = ends[0];
  const int theirs = MoveAboveChannel(ends[1]);
  if (theirs < 0) {
    const int problem = errno;
    close(ours);
    return failed(problem);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs, kHelperChannelFd);
  // A helper prints nothing: the run's own output stays exactly what it prints itself.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // What libraries print on their way down (assertions, the C library's aborts) would reach
  // the user's terminal as raw lines; the run reports the file's failure with its reason.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  const std::string channel = std::to_string(kHelperChannelFd);
  const std::string parent = std::to_string(getpid());
  // Named for what it is in process lists; the program file is given apart from the name.
  std::vector<char*> argv = {const_cast<char*>(kHelperProcessName),
                             const_cast<char*>(kHelperArgument), const_cast<char*>(channel.c_str()),
                             const_cast<char*>(parent.c_str()), nullptr};
  // The run may hold its stop signals blocked to wait for them; a helper starts with none
  // blocked (it ignores the terminal's interrupt itself: the run decides when it ends).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  HelperEnvironment environment;
  pid_t pid = -1;
  const int spawnProblem =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment.Get());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(theirs);
  if (spawnProblem != 0) {
    close(ours);
    return failed(spawnProblem);
  }
  return std::unique_ptr<HelperProcess>(new HelperProcess(pid, ours));
}

HelperProcess::~HelperProcess() { Kill(); }

bool HelperProcess::Send(std::string_view message) {
  return channel_ >= 0 && SendMessage(channel_, message);
}

std::optional<std::string> HelperProcess::Receive() {
  if (channel_ < 0) return std::nullopt;
  return ReceiveMessage(channel_);
}

std::optional<std::string> HelperProcess::Receive(std::chrono::milliseconds timeout) {
  if (channel_ < 0) return std::nullopt;
  pollfd ready{channel_, POLLIN, 0};
  int got;
  do {
    got = poll(&ready, 1, static_cast<int>(timeout.count()));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  return ReceiveMessage(channel_);
}

void HelperProcess::CloseChannel() {
  if (channel_ >= 0) close(channel_);
  channel_ = -1;
}

bool HelperProcess::Reap(bool wait) {
  if (reaped_) return true;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  // ECHILD: somebody else reaped it; it is gone all the same.
  reaped_ = got == pid_ || (got < 0 && errno == ECHILD);
  if (got == pid_) status_ = status;
  return reaped_;
}

bool HelperProcess::WaitForEnd(std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string HelperProcess::HowItEnded() const {
  if (!reaped_) return {};
  if (WIFSIGNALED(status_)) {
    const int signal = WTERMSIG(status_);
    const char* name = strsignal(signal);
    return "crashed with signal " + std::to_string(signal) +
           (name != nullptr ? std::string(" (") + name + ")" : std::string());
  }
  return "ended with status " + std::to_string(WIFEXITED(status_) ? WEXITSTATUS(status_) : -1);
}

void HelperProcess::Kill() {
  // Killed before its socket closes: a helper that saw the socket close first would start to
  // leave by itself, and whatever it starts then (a sanitizer's leak check, say) could outlive
  // it.
  if (!reaped_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  CloseChannel();
}

void HelperProcess::Stop(std::chrono::milliseconds grace) {
  CloseChannel();
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!Reap(false) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Kill();
}

}  // namespace pictorix
