#include "net/update_check.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/maker_info.h"

namespace pictorix {

namespace {

using Clock = std::chrono::steady_clock;
using AddressList = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;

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

// The end of a fetch: its one deadline, or a stop request from a window that no longer waits.
// Every wait goes in short steps, so that a stop is seen within one of them.
struct Until {
  Clock::time_point deadline;
  std::stop_token stop;

  // Milliseconds for the next step of a wait; 0 when the fetch must end.
  int StepMs() const {
    if (stop.stop_requested()) return 0;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, kPollStepMs));
  }
};

bool WaitReady(int fd, short events, const Until& until) {
  for (int step = until.StepMs(); step > 0; step = until.StepMs()) {
    pollfd waiting{fd, events, 0};
    const int ready = poll(&waiting, 1, step);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

// getaddrinfo has no time limit of its own: a name server that does not answer holds it for
// all the resolver's retries. It runs on a thread of its own that is left to finish alone when
// the fetch ends first; what it finds then goes with the task's shared state.
AddressList Resolve(const UrlParts& parts, const Until& until) {
  std::packaged_task<AddressList()> lookup([host = parts.host, port = std::to_string(parts.port)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) found = nullptr;
    return AddressList(found, freeaddrinfo);
  });
  std::future<AddressList> result = lookup.get_future();
  try {
    std::thread(std::move(lookup)).detach();
  } catch (const std::system_error&) {
    return AddressList(nullptr, freeaddrinfo);
  }
  for (int step = until.StepMs(); step > 0; step = until.StepMs()) {
    if (result.wait_for(std::chrono::milliseconds(step)) == std::future_status::ready) {
      return result.get();
    }
  }
  return AddressList(nullptr, freeaddrinfo);
}

// A non-blocking connection to the first address that answers in time: a machine without
// network must not hold the check for the system's connect timeout of minutes.
int ConnectToFirst(const addrinfo* addresses, const Until& until) {
  for (const addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
    const int fd =
        socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
    int error = 0;
    socklen_t length = sizeof error;
    if (errno == EINPROGRESS && WaitReady(fd, POLLOUT, until) &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
      return fd;
    }
    close(fd);
  }
  return -1;
}

bool SendAll(int fd, std::string_view bytes, const Until& until) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(fd, POLLOUT, until)) return false;
    } else if (!(sent < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

// "HTTP/1.0 200 OK" or "HTTP/1.1 200": any other status is an answer from the wrong file.
bool StatusIsOk(std::string_view response) {
  if (!response.starts_with("HTTP/")) return false;
  const std::string_view statusLine = response.substr(0, response.find("\r\n"));
  const size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return false;
  const std::string_view code = statusLine.substr(space + 1);
  return code.starts_with("200") && (code.size() == 3 || code[3] == ' ');
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string UnsupportedUrlReason(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return {};
  std::string scheme(url.substr(0, schemeEnd));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme == "http") return {};
  return "the update address \"" + std::string(url) + "\" was not fetched: only plain http:// " +
         "addresses are supported, not " + scheme + "://";
}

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
  if (!StatusIsOk(response)) return {};
  const size_t first = response.find(kBlankLine);
  if (first == std::string_view::npos) return {};
  std::string_view body = response.substr(first + kBlankLine.size());
  body = body.substr(0, body.find(kBlankLine));
  while (!body.empty() && IsBlank(body.front())) body.remove_prefix(1);
  while (!body.empty() && IsBlank(body.back())) body.remove_suffix(1);
  return std::string(body.substr(0, 3));
}

std::string FetchVersionText(const std::string& url, const std::string& userAgent,
                             std::chrono::milliseconds waitLimit, std::stop_token stop) {
  if (url.empty() || !UnsupportedUrlReason(url).empty()) return {};
  // One deadline for everything: a slow name server, a slow connection and a slow answer must
  // not each take the whole limit.
  const Until until{Clock::now() + waitLimit, std::move(stop)};
  const UrlParts parts = SplitUrl(url);
  const std::string agent = userAgent.empty() ? std::string(kBuiltInUserAgent) : userAgent;
  std::array<char, kReceiveBufferSize> buffer{};

  const AddressList addresses = Resolve(parts, until);
  if (!addresses) return {};
  const Socket connection(ConnectToFirst(addresses.get(), until));
  if (connection.Fd() < 0) return {};
  if (!SendAll(connection.Fd(), UpdateRequestText(parts, agent), until)) return {};

  // Read until the server closes, the buffer is full, or the fetch ends: a server that stalls
  // halfway is cut off like one that never answers.
  size_t filled = 0;
  while (filled < buffer.size() && WaitReady(connection.Fd(), POLLIN, until)) {
    const ssize_t got = recv(connection.Fd(), buffer.data() + filled, buffer.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  if (until.stop.stop_requested()) return {};
  return VersionFromResponse(std::string_view(buffer.data(), filled));
}

std::string UpdateInfoUrl() {
  if (const char* url = std::getenv(kUpdateUrlVariable); url != nullptr && *url != '\0') return url;
  return "http://" + std::string(kMakerUpdateHost) + std::string(kMakerUpdatePath);
}

UpdateAnswer JudgeVersionText(std::string_view versionText, int programVersion) {
  // The file names the version in three digits; a body that begins otherwise is some other
  // page (an error text, a portal's login form), not an announcement.
  int version = 0;
  for (char c : versionText) {
    if (c < '0' || c > '9') return UpdateAnswer::ConnectionProblem;
    version = version * 10 + (c - '0');
  }
  if (versionText.size() != 3 || version == 0) return UpdateAnswer::ConnectionProblem;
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
