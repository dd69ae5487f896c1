// One helper process: the program started again in its helper mode, and the socket the run
// talks to it through. The object owns the process: when it goes, the process is ended and
// reaped, so no helper outlives the run that started it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pictorix {

class HelperProcess {
 public:
  // Starts `program` in helper mode. Null when it cannot be started, with `why` (when given)
  // saying what the system answered. The helper dies with the thread that starts it, so a run
  // starts its helpers from its own worker thread.
  static std::unique_ptr<HelperProcess> Start(const std::string& program,
                                              std::string* why = nullptr);

  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  pid_t Id() const { return pid_; }
  // The run's end of the socket, for polling; -1 once closed.
  int Channel() const { return channel_; }

  bool Send(std::string_view message);
  // Waits for the next message; nothing when the helper is gone or said something garbled.
  std::optional<std::string> Receive();
  // Waits at most `timeout` for the next message.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout);

  // Tells an idle helper to leave, without waiting for it (Stop waits).
  void CloseChannel();
  // Kills the process at once and reaps it.
  void Kill();
  // Closes the socket so that an idle helper leaves by itself; one that has not left after
  // `grace` is killed. Reaps it either way.
  void Stop(std::chrono::milliseconds grace);

  // Waits at most `grace` for a helper that is going (its socket closed) to end by itself, so
  // that how it ended can be told; true once it has.
  bool WaitForEnd(std::chrono::milliseconds grace);
  // How a reaped helper ended, for the reason its file failed: "crashed with signal 11
  // (Segmentation fault)", "ended with status 1"; empty while it runs.
  std::string HowItEnded() const;

 private:
  HelperProcess(pid_t pid, int channel) : pid_(pid), channel_(channel) {}
  // True once the process has been reaped.
  bool Reap(bool wait);

  pid_t pid_;
  int channel_;
  bool reaped_ = false;
  int status_ = 0;  // the wait status, once reaped
};

}  // namespace pictorix
