// A console run over files made to hurt: each file ends as converted or failed with the reason
// the debug output and the result give for it, nothing is written that was not asked for, and
// a run stopped by a signal, a full disk or a folder it cannot write to leaves no half-written
// file behind.
#include <FreeImage.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "batch/child_processes.h"
#include "engine/encode/output_file.h"
#include "engine/engine_test_support.h"
#include "engine/image_library.h"
#include "support/console_lines.h"
#include "support/run_program.h"
#include "support/started_program.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"

namespace pictorix {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFaults[] = {"PICTORIX_TEST_HELPER_ABORT", "PICTORIX_TEST_HELPER_SLEEP"};

// For each input the debug output named: "converted", or the reason it failed.
std::map<std::string, std::string> Outcomes(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> outcomes;
  std::string current;
  for (const std::string& line : lines) {
    if (line.starts_with("Processing: ")) current = line.substr(12);
    if (line.starts_with("[OK] Saving As: ")) outcomes[current] = "converted";
    if (line.starts_with("[ERROR] Reason: ")) outcomes[current] = line.substr(16);
  }
  return outcomes;
}

std::vector<std::string> LeftOvers(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (IsTemporaryOutputName(entry.path().filename().string())) found.push_back(entry.path());
  }
  return found;
}

// A JPEG written in full decodes and ends with its end-of-image marker.
bool IsCompleteJpeg(const std::string& path) {
  const std::string bytes = testing::ReadBytes(path);
  if (bytes.size() < 4 || bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") != 0) return false;
  return static_cast<bool>(testing::LoadImage(path));
}

class HostileRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::AdoptOrphans();
    InitialiseImageLibraries();
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    for (const char* name : kFaults) unsetenv(name);
    fs::create_directories(dir.File("in/sub"));
    fs::create_directories(dir.File("out"));
  }
  void TearDown() override {
    for (const char* name : kFaults) unsetenv(name);
  }

  testing::ProgramResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-i", "in", "-o", "out", "-d", "--jobs=2"});
    return testing::RunProgram(PICTORIX_BINARY, arguments, dir.Path());
  }

  testing::TempDir dir;
};

TEST_F(HostileRunTest, EachHostileFileEndsWithItsOwnOutcomeAndReason) {
  const std::string grey(16 * 8, '\x80');
  const testing::RawTiffPage good{16, 8, 1, grey, {}};
  // Deflate data that is not deflate data: libtiff cannot read the strip.
  const testing::RawTiffPage garbled{16, 8, 8, std::string(40, '\x5A'), {}};
  struct Case {
    const char* name;
    std::vector<testing::RawTiffPage> pages;
    std::string outcome;
    std::vector<const char*> outputs;
  };
  const Case cases[] = {
      {"plain.tif", {good}, "converted", {"plain.jpg"}},
      // 60000 x 60000 declared in a few bytes: uncompressed, the data cannot be in the file.
      {"bomb-raw.tif", {{60000, 60000, 1, "x", {}}}, "truncated data on page 1", {}},
      // Compressed, the data could be small; the page is refused for its size before decoding.
      {"bomb-zip.tif",
       {{200000, 200000, 8, "x", {}}},
       "needs 190735 MB, over the limit of 256 MB on page 1",
       {}},
      {"garbled.tif", {garbled}, "unreadable data on page 1", {}},
      {"codec.tif", {{16, 8, 50013, grey, {}}}, "unsupported compression 50013 on page 1", {}},
      // The pages that were written stay; the file does not count.
      {"middle.tif",
       {good, garbled, good},
       "unreadable data on page 2",
       {"middle[1].jpg", "middle[3].jpg"}},
      // A token in a file name is a name, not a token.
      {"%n%pct.tif", {good}, "converted", {"%n%pct.jpg"}},
  };
  for (const Case& c : cases) {
    testing::WriteBytes(dir.File(std::string("in/") + c.name), testing::BuildRawTiff(c.pages));
  }
  // Two inputs that map to one output name: the second fails and names the first.
  testing::WriteBytes(dir.File("in/twin.tif"), testing::BuildRawTiff({good}));
  testing::WriteBytes(dir.File("in/sub/twin.tif"), testing::BuildRawTiff({good}));

  const testing::ProgramResult result = Run({"--memory-limit=256", "--no-subfolders"});
  EXPECT_EQ(result.exitCode, 2);
  const std::map<std::string, std::string> outcomes = Outcomes(result.lines);
  std::set<std::string> expectedOutputs = {"twin.jpg"};
  for (const Case& c : cases) {
    const std::string input = dir.File(std::string("in/") + c.name);
    ASSERT_TRUE(outcomes.contains(input)) << c.name << "\n" << result.out;
    EXPECT_EQ(outcomes.at(input), c.outcome) << c.name;
    expectedOutputs.insert(c.outputs.begin(), c.outputs.end());
  }
  const std::string twin = dir.File("in/twin.tif");
  const std::string subTwin = dir.File("in/sub/twin.tif");
  ASSERT_TRUE(outcomes.contains(twin) && outcomes.contains(subTwin)) << result.out;
  const bool topFirst = outcomes.at(twin) == "converted";
  EXPECT_EQ(outcomes.at(topFirst ? subTwin : twin),
            "name already written by " + (topFirst ? twin : subTwin));
  EXPECT_TRUE(std::find(result.lines.begin(), result.lines.end(), "Files converted: 3 of 9") !=
              result.lines.end())
      << result.out;

  std::set<std::string> written;
  for (const std::string& name : testing::FileNames(dir.File("out"))) written.insert(name);
  EXPECT_EQ(written, expectedOutputs);
  for (const std::string& name : written) {
    EXPECT_TRUE(IsCompleteJpeg(dir.File("out/" + name))) << name;
  }
  EXPECT_TRUE(LeftOvers(dir.Path()).empty());
}

TEST_F(HostileRunTest, FailedFilesAreSummedUpOnStandardErrorWithTheirCommonestReason) {
  const std::string grey(16 * 8, '\x80');
  const testing::RawTiffPage good{16, 8, 1, grey, {}};
  const testing::RawTiffPage garbled{16, 8, 8, std::string(40, '\x5A'), {}};
  const testing::RawTiffPage codec{16, 8, 50013, grey, {}};
  for (const auto& [name, page] : {std::pair{"mixed/good.tif", good},
                                   {"mixed/codec.tif", codec},
                                   {"mixed/garbled1.tif", garbled},
                                   {"mixed/garbled2.tif", garbled},
                                   {"bad/garbled.tif", garbled},
                                   {"fine/good.tif", good}}) {
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    testing::WriteBytes(dir.File(name), testing::BuildRawTiff({page}));
  }
  const std::string twoOfThree =
      "3 of 4 files failed; most common reason (2 files): \"unreadable data on page 1\"; ";
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string>
        lines;  // all of standard output after the banner; empty: not looked at
    std::vector<std::string> errorLines;
  } cases[] = {
      {{"-i", "mixed"},
       2,
       {"Preparing...", "Importing...", "Import complete, new files added: 4", "Converting...",
        "Conversion complete", "Files converted: 1 of 4"},
       {twoOfThree + "run again with -d to see each file's reason"}},
      {{"-d", "-i", "mixed"}, 2, {}, {twoOfThree + "each file's reason is given above"}},
      {{"-i", "bad"},
       2,
       {"Preparing...", "Importing...", "Import complete, new files added: 1", "Converting...",
        "Conversion stopped"},
       {"1 of 1 file failed; most common reason (1 file): \"unreadable data on page 1\"; run "
        "again with -d to see each file's reason"}},
      {{"-i", "fine"},
       0,
       {"Preparing...", "Importing...", "Import complete, new files added: 1", "Converting...",
        "Conversion complete", "Files converted: 1 of 1"},
       {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-o", "out", "--jobs=2"});
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const testing::ProgramResult result =
        testing::RunProgram(PICTORIX_BINARY, arguments, dir.Path());
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.errorLines, c.errorLines);
    if (!c.lines.empty()) {
      EXPECT_EQ(testing::WithoutBanner(result.lines), c.lines);
    }
  }
}

TEST_F(HostileRunTest, ASignalStopsTheRunAndLeavesNoTemporaryFile) {
  const struct {
    int signal;
    bool toGroup;         // as a terminal sends Ctrl+C: to the run and its helpers alike
    bool ignoredAtStart;  // as nohup, or a script's background job, starts the program
    int exitCode;
    std::string lastLine;
    std::string slowOutcome;
  } cases[] = {
      {SIGTERM, false, false, 143, "Conversion stopped", "interrupted"},
      {SIGINT, false, false, 130, "Conversion stopped", "interrupted"},
      {SIGINT, true, false, 130, "Conversion stopped", "interrupted"},
      {SIGHUP, false, false, 129, "Conversion stopped", "interrupted"},
      {SIGQUIT, true, false, 131, "Conversion stopped", "interrupted"},
      // Not stopped: the slow file runs out of time and the run ends as usual.
      {SIGHUP, false, true, 2, "Files converted: 1 of 2", "timed out after 3 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal) + std::string(c.toGroup ? " to the group" : "") +
                 (c.ignoredAtStart ? ", ignored at start" : ""));
    fs::remove_all(dir.File("out"));
    fs::create_directories(dir.File("out"));
    ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/a.tif"), 1));
    // Its helper writes the first page's temporary file, then stops answering.
    ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/slow.tif"), 2));
    setenv("PICTORIX_TEST_HELPER_SLEEP", "slow.tif", 1);

    // Only the run that goes on needs the slow file to end; the others must not race it.
    testing::StartedProgram run(PICTORIX_BINARY,
                                {"-d", "-i", "in", "-o", "out", "--jobs=2",
                                 c.ignoredAtStart ? "--file-timeout=3" : "--file-timeout=0"},
                                dir.Path(), [&] {
                                  for (const auto& other : cases)
                                    std::signal(other.signal, SIG_DFL);
                                  if (c.ignoredAtStart) std::signal(c.signal, SIG_IGN);
                                });
    ASSERT_TRUE(run.Started());
    // The slow file is in hand once the run names it and its temporary file is there: once
    // a.jpg stands under its final name beside a temporary file, or once two are there (a.jpg's
    // waits when the slow file comes first in the list). A single one before a.jpg may be
    // a.jpg's own, renamed a moment later.
    const std::string slowInHand = "Processing: " + dir.File("in/slow.tif") + "\n";
    auto slowFileStarted = [&] {
      const bool aDone = fs::exists(dir.File("out/a.jpg"));  // looked at first, as it only grows
      const size_t temporaries = LeftOvers(dir.File("out")).size();
      return (temporaries >= 2 || (aDone && temporaries == 1)) &&
             run.PrintedSoFar().find(slowInHand) != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!slowFileStarted() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(slowFileStarted()) << "the slow file never started\n" << run.PrintedSoFar();
    if (c.toGroup) {
      // The helpers let the terminal's keys pass them by: the run alone decides how it ends, so
      // that the file in hand is reported as interrupted, not as a helper that crashed.
      const std::vector<pid_t> helpers = testing::ChildProcesses(run.Id());
      EXPECT_EQ(helpers.size(), 2u);
      for (const pid_t helper : helpers) {
        for (const int stop : {SIGINT, SIGQUIT, SIGHUP}) {
          EXPECT_TRUE(testing::IgnoresSignal(helper, stop)) << strsignal(stop);
        }
      }
      run.SignalGroup(c.signal);
    } else {
      run.Signal(c.signal);
    }
    const testing::ProgramResult result = run.Finish();
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
    EXPECT_TRUE(result.out.ends_with(c.lastLine + "\n")) << result.out;
    const auto outcomes = Outcomes(result.lines);
    const auto slow = outcomes.find(dir.File("in/slow.tif"));
    ASSERT_NE(slow, outcomes.end()) << result.out;
    EXPECT_EQ(slow->second, c.slowOutcome);
    EXPECT_TRUE(LeftOvers(dir.Path()).empty());
    EXPECT_TRUE(testing::ChildProcesses().empty());
  }
}

TEST_F(HostileRunTest, ARunRemovesTheTemporaryFilesOfDeadRunsOnly) {
  // A process that has ended, and this one, which still runs.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = dir.File("out/.pictorix-" + std::to_string(gone) + "-0.tmp");
  const std::string live = dir.File("out/.pictorix-" + std::to_string(getpid()) + "-0.tmp");
  const std::string deadInSub = dir.File("out/sub/.pictorix-" + std::to_string(gone) + "-7.tmp");
  fs::create_directories(dir.File("out/sub"));
  for (const std::string& path : {dead, live, deadInSub}) testing::WriteBytes(path, "partial");
  ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/sub/a.tif"), 1));

  const testing::ProgramResult result = Run({});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(deadInSub));
  EXPECT_TRUE(fs::exists(live));
}

// Runs `check` in a child process with a private mount table, after mounting a tmpfs with
// `options` on `folder`. The child's exit status is the verdict: 0 passed, 77 the mount was
// not possible here, anything else failed (with what `check` wrote to `report`).
int InMountNamespace(const std::string& folder, const char* options, const std::string& report,
                     const std::function<bool(std::string&)>& check) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0) {
      _exit(77);
    }
    std::string text;
    const bool passed = check(text);
    testing::WriteBytes(report, text);
    _exit(passed ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

TEST_F(HostileRunTest, AFullDiskNeverLeavesAShortOutputUnderItsName) {
  // Eight pictures of noise, too large together for a 160 KiB file system.
  for (int i = 0; i < 8; ++i) {
    Bitmap noise = Adopt(FreeImage_Allocate(160, 120, 24));
    uint32_t seed = 7u + static_cast<uint32_t>(i);
    for (unsigned y = 0; y < 120; ++y) {
      BYTE* row = FreeImage_GetScanLine(noise.get(), static_cast<int>(y));
      for (unsigned x = 0; x < 160 * 3; ++x)
        row[x] = static_cast<BYTE>((seed = seed * 1103515245 + 12345) >> 16);
    }
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, noise.get(),
                               dir.File("in/n" + std::to_string(i) + ".tif").c_str(), TIFF_NONE));
  }
  const int verdict =
      InMountNamespace(dir.File("out"), "size=160k", dir.File("report"), [&](std::string& text) {
        const testing::ProgramResult result = Run({"--jpg-quality=100"});
        bool passed = result.exitCode == 2;
        const auto outcomes = Outcomes(result.lines);
        int full = 0;
        for (const auto& [input, outcome] : outcomes)
          full += outcome == "cannot write: No space left on device";
        passed = passed && full > 0;
        for (const std::string& name : testing::FileNames(dir.File("out"))) {
          if (!IsCompleteJpeg(dir.File("out/" + name))) {
            text += "short output: " + name + "\n";
            passed = false;
          }
        }
        if (!LeftOvers(dir.File("out")).empty()) {
          text += "temporary files left\n";
          passed = false;
        }
        if (!passed) text += result.out;
        return passed;
      });
  if (verdict == 77) GTEST_SKIP() << "cannot mount a small tmpfs here (needs a mount namespace)";
  EXPECT_EQ(verdict, 0) << testing::ReadBytes(dir.File("report"));
}

TEST_F(HostileRunTest, AReadOnlyOutputFolderIsRefusedBeforeAnyFileIsDecoded) {
  ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/a.tif"), 1));
  const int verdict =
      InMountNamespace(dir.File("out"), "ro", dir.File("report"), [&](std::string& text) {
        const testing::ProgramResult result = Run({});
        text = result.out;
        return result.exitCode == 1 && result.lines.size() >= 1 &&
               result.lines.back() == "Error: Output folder is not writable: " + dir.File("out/") +
                                          " (Read-only file system)" &&
               result.errorLines == std::vector<std::string>{"-o: \"" + dir.File("out/") +
                                                             "\" cannot be written (Read-only "
                                                             "file system)"};
      });
  if (verdict == 77)
    GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs a mount namespace)";
  EXPECT_EQ(verdict, 0) << testing::ReadBytes(dir.File("report"));
}

}  // namespace
}  // namespace pictorix
