// The live progress line: its text, and that it shows on a terminal and nowhere else.
#include "cli/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "batch/child_processes.h"
#include "engine/image_library.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"

namespace pictorix {
namespace {

namespace fs = std::filesystem;

// The expected texts follow from the counts. In the second case, 50 of 200 files in 10000 ms is
// 5.0 files/s and 25%. The 150 files still to go at that rate take 30 s, shown as 0:00:30. At
// width 12 even the counters do not fit, so the line itself is cut from the front.
TEST(ProgressLineTextTest, SaysHowFarHowFastAndWhatIsInHand) {
  const struct {
    int finished, failed, skipped, total;
    int64_t elapsedMs;
    size_t width;
    std::string file;
    std::string text;
  } cases[] = {
      {0, 0, 0, 200, 0, 80, "/in/a.tif", "0/200 0%  -- files/s  -:--:-- left  /in/a.tif"},
      {50, 0, 0, 200, 10000, 80, "/in/a.tif", "50/200 25%  5.0 files/s  0:00:30 left  /in/a.tif"},
      {50, 2, 0, 200, 10000, 80, "/in/b.tif",
       "50/200 25%  5.0 files/s  0:00:30 left  2 failed  /in/b.tif"},
      // Files skipped as up to date took no time: 100 converted in 10 s, 700 to go.
      {1000, 0, 900, 1700, 10000, 80, "", "1000/1700 58%  10.0 files/s  0:01:10 left"},
      {7200, 0, 0, 14400, 3600000, 80, "", "7200/14400 50%  2.0 files/s  1:00:00 left"},
      // The file is cut from the front to fit, a character never split.
      {1, 0, 0, 4, 1000, 50, "/a/very/long/folder/name/sc\xC3\xA4n.tif",
       "1/4 25%  1.0 files/s  0:00:03 left  \xE2\x80\xA6"
       "ame/sc\xC3\xA4n.tif"},
      {1, 0, 0, 4, 1000, 12, "/in/a.tif",
       "\xE2\x80\xA6"
       "00:03 left"},
  };
  // Only the counts and the current file travel in the snapshot; the total, the elapsed time and
  // the width are passed beside it. Streaming the expected text names the failing case.
  for (const auto& c : cases) {
    ProgressSnapshot now;
    now.finished = c.finished;
    now.failed = c.failed;
    now.skipped = c.skipped;
    now.currentFile = c.file;
    EXPECT_EQ(ProgressLineText(now, c.total, c.elapsedMs, c.width), c.text) << c.text;
  }
}

class ProgressOnTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialiseImageLibraries();
    // Points settings at the temporary folder, so the run does not read the user's own
    // configuration.
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    fs::create_directories(dir.File("in"));
    fs::create_directories(dir.File("out"));
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
      ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/") + name, 1));
    }
  }
  // Each run must have been waited for; a child left behind fails the test.
  void TearDown() override { EXPECT_TRUE(testing::ChildProcesses().empty()); }

  struct Printed {
    int exitCode = -1;
    std::string out;     // standard output, a pipe
    std::string errors;  // standard error, a pseudo-terminal
  };

  // Runs the program with standard error on a pseudo-terminal, as in a terminal window.
  Printed RunOnTerminal(std::vector<std::string> arguments) {
    Printed printed;
    // O_NOCTTY keeps the test process from taking this pseudo-terminal as its controlling
    // terminal.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    // Returning early leaves exitCode at -1, which the caller's check then fails.
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return printed;
    const std::string side = ptsname(terminal);
    int output[2];
    EXPECT_EQ(pipe(output), 0);
    // The binary goes in as argv[0]; "in" and "out" are relative to the temporary folder the child
    // changes into.
    arguments.insert(arguments.begin(), {PICTORIX_BINARY, "-i", "in", "-o", "out"});
    const pid_t run = fork();
    // The child reads from /dev/null, writes standard output to the pipe and standard error to the
    // terminal's other side. It closes the parent's ends so the pipe can reach end of file.
    if (run == 0) {
      const int errors = open(side.c_str(), O_RDWR);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      dup2(errors, STDERR_FILENO);
      close(terminal);
      close(output[0]);
      if (chdir(dir.Path().c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(PICTORIX_BINARY, argv.data());
      _exit(127);
    }
    // Without closing this write end, the read below would never return 0.
    close(output[1]);
    char buffer[4096];
    // The pipe is drained before waitpid, so a child that fills it cannot block forever.
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
      printed.out.append(buffer, n);
    close(output[0]);
    int status = 0;
    waitpid(run, &status, 0);
    // A child ended by a signal reports -1.
    printed.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The terminal keeps what was written after its other side closed; read it without waiting.
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
      printed.errors.append(buffer, n);
    }
    close(terminal);
    return printed;
  }

  testing::TempDir dir;
};

TEST_F(ProgressOnTerminalTest, ShowsOnlyOnATerminalAndLeavesTheLinesAlone) {
  // Run with standard error not on a terminal: the baseline, whose standard output the terminal
  // runs must repeat.
  const testing::ProgramResult onPipe =
      testing::RunProgram(PICTORIX_BINARY, {"-i", "in", "-o", "out"}, dir.Path());
  ASSERT_EQ(onPipe.exitCode, 0);
  for (const std::string& line : onPipe.errorLines) {
    EXPECT_EQ(line.find("files/s"), std::string::npos) << line;
  }

  const struct {
    std::vector<std::string> arguments;
    bool shown;
  } cases[] = {
      {{}, true},
      {{"--no-progress"}, false},
      {{"-q"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Printed printed = RunOnTerminal(c.arguments);
    EXPECT_EQ(printed.exitCode, 0);
    EXPECT_EQ(printed.errors.find("files/s") != std::string::npos, c.shown) << printed.errors;
    if (c.shown) {
      // Drawn in place and wiped before the closing lines.
      EXPECT_EQ(printed.errors.rfind('\r'), printed.errors.rfind("\r\x1b[K"));
      EXPECT_TRUE(printed.errors.ends_with("\r\x1b[K")) << printed.errors;
      // The progress line touches only standard error; standard output matches the baseline
      // exactly.
      EXPECT_EQ(printed.out, onPipe.out);
    }
  }
}

}  // namespace
}  // namespace pictorix
