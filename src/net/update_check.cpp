#include "net/update_check.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/maker_info.h"

namespace pictorix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kBuiltInUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; en)";
constexpr size_t kReceiveBufferSize = 2048;
constexpr int kPollStepMs = 20;
constexpr std::string_view kBlankLine = "\r\n\r\n";

// Closes the socket on every way out.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A non-blocking connection to the first address that answers before the deadline: a machine
// without network must not hold the check for the system's connect timeout of minutes.
int ConnectBefore(const UrlParts& parts, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(parts.port);
  if (getaddrinfo(parts.host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd =
        socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
    if (errno == EINPROGRESS) {
      pollfd waiting{fd, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      if (poll(&waiting, 1, RemainingMs(deadline)) == 1 &&
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        return fd;
      }
    }
    close(fd);
  }
  return -1;
}

bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd waiting{fd, POLLOUT, 0};
      if (poll(&waiting, 1, RemainingMs(deadline)) != 1) return false;
    } else if (!(sent < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

UrlParts SplitUrl(std::string_view url) {
  UrlParts parts;
  if (const size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  const size_t slash = url.find('/');
  std::string_view site = url.substr(0, slash);
  parts.path = "/" + std::string(slash == std::string_view::npos ? "" : url.substr(slash + 1));
  if (const size_t colon = site.rfind(':'); colon != std::string_view::npos) {
    const std::string port(site.substr(colon + 1));
    const int number = std::atoi(port.c_str());
    if (number > 0 && number < 65536) parts.port = number;
    site = site.substr(0, colon);
  }
  parts.host = std::string(site);
  return parts;
}

std::string UpdateRequestText(const UrlParts& parts, std::string_view userAgent) {
  return "GET " + parts.path + " HTTP/1.0\r\nHost: " + parts.host +
         "\r\nAccept: */*\r\nUser-Agent: " + std::string(userAgent) +
         "\r\nConnection: close\r\n\r\n";
}

std::string VersionFromResponse(std::string_view response) {
  response = response.substr(0, response.find('\0'));
  const size_t first = response.find(kBlankLine);
  if (first == std::string_view::npos) return {};
  std::string_view body = response.substr(first + kBlankLine.size());
  body = body.substr(0, body.find(kBlankLine));
  while (!body.empty() && IsBlank(body.front())) body.remove_prefix(1);
  while (!body.empty() && IsBlank(body.back())) body.remove_suffix(1);
  return std::string(body.substr(0, 3));
}

std::string FetchVersionText(const std::string& url, const std::string& userAgent,
                             std::chrono::milliseconds waitLimit) {
  if (url.empty()) return {};
  const UrlParts parts = SplitUrl(url);
  const std::string agent = userAgent.empty() ? std::string(kBuiltInUserAgent) : userAgent;
  std::array<char, kReceiveBufferSize> buffer{};

  // The limit covers the connection too, so that an address that swallows packets fails in
  // the same time as a server that never answers.
  const Socket connection(ConnectBefore(parts, Clock::now() + waitLimit));
  if (connection.Fd() < 0) return {};
  const Clock::time_point deadline = Clock::now() + waitLimit;
  if (!SendAll(connection.Fd(), UpdateRequestText(parts, agent), deadline)) return {};

  // Wait for the first bytes, then read until the server closes, the buffer is full, or the
  // limit is reached: a server that stalls halfway is cut off like one that never answers.
  size_t filled = 0;
  while (filled < buffer.size()) {
    const int left = RemainingMs(deadline);
    if (left == 0) break;
    pollfd waiting{connection.Fd(), POLLIN, 0};
    const int ready = poll(&waiting, 1, std::min(left, filled == 0 ? kPollStepMs : left));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t got = recv(connection.Fd(), buffer.data() + filled, buffer.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  return VersionFromResponse(std::string_view(buffer.data(), filled));
}

std::string UpdateInfoUrl() {
  if (const char* url = std::getenv(kUpdateUrlVariable); url != nullptr && *url != '\0') return url;
  return "http://" + std::string(kMakerUpdateHost) + std::string(kMakerUpdatePath);
}

UpdateAnswer JudgeVersionText(std::string_view versionText, int programVersion) {
  // The leading digits count, as a number reader takes them; no digits reads as 0.
  int version = 0;
  for (char c : versionText) {
    if (c < '0' || c > '9') break;
    version = version * 10 + (c - '0');
  }
  if (version == 0) return UpdateAnswer::ConnectionProblem;
  return version > programVersion ? UpdateAnswer::NewUpdate : UpdateAnswer::NoUpdate;
}

int UpdateIntervalDays(int32_t range) {
  switch (range) {
    case 0:
      return 1;
    case 1:
      return 7;
    case 3:
      return 90;
    case 4:
      return 180;
    default:
      return 30;
  }
}

bool ScheduledCheckDue(int32_t range, int32_t lastDate, int32_t now) {
  if (range == 5) return false;
  return int64_t{lastDate} + int64_t{UpdateIntervalDays(range)} * 86400 < int64_t{now};
}

}  // namespace pictorix
