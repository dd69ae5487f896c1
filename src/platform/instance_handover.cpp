/*
 * Carries paths from a second start to the running window over a Unix stream socket.
 * HandoverMessage writes the fixed opening, then each path followed by a zero byte, and
 * ParseHandoverMessage reverses that and refuses anything malformed. HandOverToRunningWindow
 * connects, sends the message, closes its writing side and waits for the window to close its end.
 */
#include "platform/instance_handover.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/instance_lock.h"

namespace pictorix {

namespace {

// The explicit length keeps the trailing zero byte in the opening, which a view built from the
// plain literal would drop.
constexpr std::string_view kOpening{"pictorix-open\0", 14};

// How long a second start waits for the window to have read what it sent.
constexpr int kReadWaitMs = 5000;

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // A signal that interrupts send retries it, and MSG_NOSIGNAL keeps a closed peer from raising
    // SIGPIPE.
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace

std::string HandoverSocketPath(const std::string& dataFolder, const std::string& titleWithVersion) {
  return RuntimeFolder(dataFolder) + titleWithVersion + ".socket";
}

std::string HandoverMessage(const std::vector<std::string>& paths) {
  std::string message(kOpening);
  for (const std::string& path : paths) {
    message += path;
    message += '\0';
  }
  return message;
}

std::optional<std::vector<std::string>> ParseHandoverMessage(std::string_view bytes) {
  if (!bytes.starts_with(kOpening)) return std::nullopt;
  bytes.remove_prefix(kOpening.size());
  std::vector<std::string> paths;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\0');
    // A last path without its zero byte marks a truncated message, so the whole message is
    // refused.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view path = bytes.substr(0, end);
    if (!path.starts_with('/')) return std::nullopt;
    paths.emplace_back(path);
    bytes.remove_prefix(end + 1);
  }
  return paths;
}

bool HandOverToRunningWindow(const std::string& socketPath, const std::vector<std::string>& paths) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating zero, hence the test uses >=.
  if (socketPath.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return false;
  }
  const bool sent = SendAll(fd, HandoverMessage(paths));
  // Our end closed for writing ends the message; the window closes its end once it has read it.
  shutdown(fd, SHUT_WR);
  pollfd wait{fd, POLLIN, 0};
  char ignored[64];
  // Reads and discards data until the window closes its end (read returns 0), an error occurs, or
  // five seconds pass with nothing to read.
  while (sent && poll(&wait, 1, kReadWaitMs) > 0 && read(fd, ignored, sizeof ignored) > 0) {
  }
  close(fd);
  return sent;
}

}  // namespace pictorix
