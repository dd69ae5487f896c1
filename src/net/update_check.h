// The update check without the window: fetching the update-information file, judging the
// version it names, and when the scheduled check is due.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

namespace pictorix {

// How long a whole fetch may take: name lookup, connection, request and answer together.
inline constexpr std::chrono::milliseconds kFetchWaitLimit{10000};

struct UrlParts {
  std::string host;
  std::string path;  // begins with "/"
  int port = 80;
};

// Site, port and path of an address; the scheme is judged by UnsupportedUrlReason.
UrlParts SplitUrl(std::string_view url);

// Empty when `url` can be fetched: only plain http:// (or no scheme) is spoken. Otherwise the
// reason, for the one line the window prints: an https:// address is refused rather than sent
// unencrypted to port 80.
std::string UnsupportedUrlReason(std::string_view url);

// The request bytes sent to the server.
std::string UpdateRequestText(const UrlParts& parts, std::string_view userAgent);

// The first three characters of the trimmed body of a raw HTTP response; the body lies between
// the first and the second blank line. "" unless the status line says 200: an error page is
// not the update-information file, whatever its body begins with.
std::string VersionFromResponse(std::string_view response);

// The first three characters of the response body of `url`, or "" on any failure, at the
// latest when `waitLimit` has passed or soon after `stop` is requested. An empty user agent
// sends the built-in one.
std::string FetchVersionText(const std::string& url, const std::string& userAgent,
                             std::chrono::milliseconds waitLimit = kFetchWaitLimit,
                             std::stop_token stop = {});

// The address of the update-information file: the maker's, unless the environment names
// another one.
std::string UpdateInfoUrl();

enum class UpdateAnswer { ConnectionProblem, NoUpdate, NewUpdate };

// What the fetched text means for a program of `programVersion` (310 for 3.1). Anything but
// three decimal digits is not a version number and counts as a connection problem.
UpdateAnswer JudgeVersionText(std::string_view versionText, int programVersion);

// Days between scheduled checks for an "Update Range"; range 5 (never) is handled by the caller.
int UpdateIntervalDays(int32_t range);

// Whether start-up asks about a check: the interval has passed since `lastDate`. Dates are
// the settings' local-time seconds.
bool ScheduledCheckDue(int32_t range, int32_t lastDate, int32_t now);

}  // namespace pictorix
