/*
 * Runs a local HTTP server with canned answers and checks how FetchVersionText talks to it and how
 * JudgeVersionText reads what comes back, along with the URL helpers and the schedule for
 * automatic checks. Each case starts a LocalHttpServer that sends one fixed response. The fetched
 * body then goes through JudgeVersionText against version 310, so body extraction and version
 * comparison are tested as one path. Requests() records what the server received, which lets tests
 * check the exact bytes sent and that a refused URL never connected. A fetch that fails gives an
 * empty string.
 */
#include "net/update_check.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/local_http_server.h"

namespace pictorix {
namespace {

using testing::LocalHttpServer;

// The running version as three digits, as in the case comment below: 310 against 311 is newer,
// against 309 or 250 it is not.
constexpr int kOurVersion = 310;
// A 200 answer whose header block already ends with its blank line, so cases only append the body.
const std::string kHeaders = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// One served answer: a trace label, the exact bytes the server sends, and how the check must judge
// them.
struct ServedCase {
  const char* name;
  std::string response;
  UpdateAnswer expected;
};

// The body starts after the first blank line and ends at the next one, so in that case 300 is
// judged and 999 is ignored. Blanks around the digits are dropped ("  311 " counts as 311).
// Anything that is not three digits, and any status but 200, must judge as ConnectionProblem.
TEST(FetchVersionText, JudgesWhatTheServerAnswers) {
  const ServedCase cases[] = {
      {"newer, with blanks", kHeaders + "  311 \r\n", UpdateAnswer::NewUpdate},
      // Only the first three characters count: these are versions 3.1.1 and 3.0.9.
      {"four digits", kHeaders + "3115", UpdateAnswer::NewUpdate},
      {"four digits, older", kHeaders + "3095", UpdateAnswer::NoUpdate},
      {"same", kHeaders + "310", UpdateAnswer::NoUpdate},
      {"older", kHeaders + "250\n", UpdateAnswer::NoUpdate},
      {"body ends at the second blank line", kHeaders + "300\r\n\r\n999", UpdateAnswer::NoUpdate},
      {"HTTP/1.1", "HTTP/1.1 200 OK\r\n\r\n311", UpdateAnswer::NewUpdate},
      {"letters", kHeaders + "abc", UpdateAnswer::ConnectionProblem},
      {"not three digits", kHeaders + "3.1", UpdateAnswer::ConnectionProblem},
      {"html page", kHeaders + "<html><body>Welcome</body></html>",
       UpdateAnswer::ConnectionProblem},
      // Error pages whose text begins with their status must not read as versions 4.04 and 5.00.
      {"plain 404", "HTTP/1.0 404 Not Found\r\n\r\n404 page not found\n",
       UpdateAnswer::ConnectionProblem},
      {"plain 500", "HTTP/1.1 500 Internal Server Error\r\n\r\n500 Internal Server Error",
       UpdateAnswer::ConnectionProblem},
      {"redirect", "HTTP/1.0 301 Moved Permanently\r\nLocation: /x\r\n\r\n311",
       UpdateAnswer::ConnectionProblem},
      {"no status line", "311\r\n\r\n311", UpdateAnswer::ConnectionProblem},
      {"no blank line", "HTTP/1.0 200 OK\r\n311", UpdateAnswer::ConnectionProblem},
      // Only 2048 bytes are read: headers that fill them leave no body.
      {"body beyond the buffer",
       "HTTP/1.0 200 OK\r\nX-Padding: " + std::string(2100, 'x') + "\r\n\r\n311",
       UpdateAnswer::ConnectionProblem},
  };
  for (const ServedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so each fetch sees only that case's bytes.
    const LocalHttpServer server(c.response);
    // Fetch and judgement run together, so a case fails if either the body extraction or the
    // comparison with 310 is off.
    EXPECT_EQ(
        JudgeVersionText(FetchVersionText(server.Url(), "Veltrano Pictorix 3.1"), kOurVersion),
        c.expected);
  }
}

// Each request must be exactly this header block: HTTP/1.0, then Host, Accept, User-Agent and
// Connection: close in that order, ended by a blank line. An empty agent is replaced by a fixed
// browser-style User-Agent.
TEST(FetchVersionText, SendsTheRequestAsOneHttp10Get) {
  const LocalHttpServer server(kHeaders + "311");
  EXPECT_EQ(FetchVersionText(server.Url("/files/rastelin.dat"), "Veltrano Pictorix 3.1"), "311");
  EXPECT_EQ(FetchVersionText(server.Url("/a/b.dat"), ""), "311");
  // One entry per request received, in the order they arrived.
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0],
            "GET /files/rastelin.dat HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
            "User-Agent: Veltrano Pictorix 3.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(requests[1],
            "GET /a/b.dat HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; en)\r\n"
            "Connection: close\r\n\r\n");
}

TEST(FetchVersionText, FailsEmptyWithoutAnAnswer) {
  // A server that takes the request and never answers ends the fetch at the limit.
  const LocalHttpServer silent{LocalHttpServer::Silent{}};
  // With a 300 ms limit the silent server makes the fetch give up empty; the one recorded request
  // shows it was sent before the wait.
  EXPECT_EQ(FetchVersionText(silent.Url(), "", std::chrono::milliseconds(300)), "");
  EXPECT_EQ(silent.Requests().size(), 1u);

  // A stop request ends it too, long before a limit of an hour.
  std::stop_source stop;
  // Waits until the second request has reached the server, so the stop arrives while the fetch
  // waits for an answer, not before it connects.
  std::thread stopper([&] {
    while (silent.Requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.request_stop();
  });
  // With an hour as the limit, only the stop can end this fetch within test time.
  EXPECT_EQ(FetchVersionText(silent.Url(), "", std::chrono::hours(1), stop.get_token()), "");
  stopper.join();

  int closedPort = 0;
  {
    // This server is destroyed at the end of the block, which leaves a port where nothing listens,
    // so the next fetch meets a refused connection.
    const LocalHttpServer gone(kHeaders + "311");
    closedPort = SplitUrl(gone.Url()).port;
  }
  EXPECT_EQ(FetchVersionText("http://127.0.0.1:" + std::to_string(closedPort) + "/x", ""), "");
  // An empty URL and a name in the reserved .invalid domain both fail as empty.
  EXPECT_EQ(FetchVersionText("", ""), "");
  EXPECT_EQ(FetchVersionText("http://no-such-host.invalid/files/rastelin.dat", ""), "");
}

TEST(FetchVersionText, RefusesAddressesItCannotSpeakWithoutConnecting) {
  const LocalHttpServer server(kHeaders + "311");
  const std::string address = server.Url().substr(std::string("http").size());
  for (const std::string scheme : {"https", "HTTPS", "ftp"}) {
    SCOPED_TRACE(scheme);
    const std::string url = scheme + address;
    EXPECT_EQ(FetchVersionText(url, ""), "");
    const std::string reason = UnsupportedUrlReason(url);
    EXPECT_NE(reason.find(url), std::string::npos) << reason;
    EXPECT_NE(reason.find("only plain http://"), std::string::npos) << reason;
  }
  // Checked after all three schemes: none of them reached the server.
  EXPECT_TRUE(server.Requests().empty());
  for (const char* url : {"http://www.veltrano.example/files/rastelin.dat", "HTTP://a/b", "a/b"}) {
    EXPECT_EQ(UnsupportedUrlReason(url), "") << url;
  }
  EXPECT_EQ(UnsupportedUrlReason(UpdateInfoUrl()), "");
}

// A URL without a port gets 80 and one without a path gets "/"; the query stays part of the path,
// and the scheme may be left out.
TEST(SplitUrl, TakesSitePortAndPath) {
  const struct {
    const char* url;
    const char* host;
    const char* path;
    int port;
  } cases[] = {
      {"http://www.veltrano.example/files/rastelin.dat", "www.veltrano.example",
       "/files/rastelin.dat", 80},
      {"http://127.0.0.1:8080/a/b?c=d", "127.0.0.1", "/a/b?c=d", 8080},
      {"host.example", "host.example", "/", 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const UrlParts parts = SplitUrl(c.url);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.port, c.port);
  }
}

// Range 0 falls due between 23 and 25 hours, range 1 between 6 and 8 days, 2 between 29 and 31, 3
// between 89 and 91, 4 between 179 and 181. Range 7 is due after 31 days, while range 5 is not due
// even after 3650 days.
TEST(ScheduledCheckDue, WaitsTheIntervalOfTheRange) {
  constexpr int32_t kNow = 1'700'000'000;
  constexpr int32_t kHour = 3600;
  constexpr int32_t kDay = 24 * kHour;
  const struct {
    int32_t range;
    int32_t age;
    bool due;
  } cases[] = {
      {0, 25 * kHour, true}, {0, 23 * kHour, false}, {1, 8 * kDay, true},  {1, 6 * kDay, false},
      {2, 31 * kDay, true},  {2, 29 * kDay, false},  {3, 91 * kDay, true}, {3, 89 * kDay, false},
      {4, 181 * kDay, true}, {4, 179 * kDay, false}, {7, 31 * kDay, true}, {5, 3650 * kDay, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "range " << c.range << ", age " << c.age);
    // The last check is given as now minus the age, in 32-bit seconds.
    EXPECT_EQ(ScheduledCheckDue(c.range, kNow - c.age, kNow), c.due);
  }
}

}  // namespace
}  // namespace pictorix
