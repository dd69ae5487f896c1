/*
 * Runs ConversionWorker against a fake converter whose failures, side effects and clock the tests
 * set, so that only the worker's own rules are checked. Each test fills the fixture's settings,
 * run state, input set and progress share, then Run hands them with the fake to one worker call.
 * The fake records the name, counter and published duration it sees on each call, and the tests
 * compare these with what the worker leaves in the state and progress share. Files are named by
 * walking order, so the tests read that order from the input set instead of assuming it.
 */
#include "batch/conversion_worker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "support/temp_dir.h"

namespace pictorix {
namespace {

// Converts by writing a small output file named after the input; the outcome of each file and
// what it sees of the run are under the test's control.
struct FakeConverter {
  std::map<std::string, bool> fails;            // input name -> fail it
  std::map<int, std::function<void()>> during;  // file number (from 1) -> side effect
  // When set, each call advances it by the file's entry in takes, so a MillisecondClock that reads
  // the same variable sees each file take exactly that long.
  int64_t* clock = nullptr;
  std::map<std::string, int64_t> takes;  // input name -> milliseconds it "takes"

  // Atomic because the held-worker test reads it from the test thread while the worker thread may
  // still be running.
  std::atomic<int> calls{0};
  std::vector<std::string> names;
  std::vector<int32_t> counters;
  // The lastDuration the worker had published when this file began, so it reflects the file
  // before.
  std::vector<int64_t> publishedDurations;
  ProgressShare* progress = nullptr;

  // The side effect runs after the records are taken and before the clock moves, so a stop or hold
  // it causes happens while this file is in hand. A failing file only sets a reason and writes
  // nothing.
  bool operator()(RunState& state) {
    const int number = ++calls;
    const std::string name = std::filesystem::path(state.inputPath).filename().string();
    names.push_back(name);
    counters.push_back(state.counter);
    if (progress) publishedDurations.push_back(progress->Read().lastDuration);
    if (auto it = during.find(number); it != during.end()) it->second();
    if (clock) *clock += takes.count(name) ? takes[name] : 0;
    if (fails.count(name)) {
      state.failureReason = "unreadable data on page 1";
      return false;
    }
    // For example "out/" + "a/b/" + "a.tif" + ".jpg"; the write lands only if the worker made the
    // subfolder first.
    state.outputPath = state.outputFolder + state.relativeSubfolder + name + ".jpg";
    testing::WriteBytes(state.outputPath, "jpeg");
    state.savedOutputs.push_back(state.outputPath);
    return true;
  }
};

class ConversionWorkerTest : public ::testing::Test {
 protected:
  // fileTimestamp 0 leaves outputs at their time of writing. The progress share is prepared once
  // here, so tests that run twice prepare it again.
  ConversionWorkerTest() {
    SetDefaults(settings, true);
    settings.fileTimestamp = 0;
    state.outputFolder = dir.File("out/");
    state.outputExtension = "jpg";
    std::filesystem::create_directory(state.outputFolder);
    progress.PrepareConversion();
    fake.progress = &progress;
  }

  // Input files named by walking order; the bucket rule is covered by the input list's tests.
  void AddInputs(std::initializer_list<const char*> names, const char* subfolder = "") {
    for (const char* name : names) {
      // Eight bytes with a length, since the header holds zero bytes that a plain literal would
      // end at; the debug lines report these files as "TIFF (LE)".
      testing::WriteBytes(dir.File(name), std::string_view("II*\0\x08\0\0\0", 8));
      inputs.Store(dir.File(name), {true, subfolder});
    }
  }
  std::vector<std::string> WalkedNames() {
    std::vector<std::string> names;
    for (const auto& item : inputs.Walk()) {
      names.push_back(std::filesystem::path(item.path).filename().string());
    }
    return names;
  }

  // std::ref makes the worker call the fixture's own fake, whose records the test reads
  // afterwards; the fake holds an atomic and cannot be copied anyway.
  void Run(DebugSink debug = {}, MillisecondClock clock = {}) {
    ConversionWorker({settings, state, inputs, progress, std::ref(fake), debug, clock});
  }

  testing::TempDir dir;
  Settings settings;
  RunState state;
  InputSet inputs;
  ProgressShare progress;
  FakeConverter fake;
};

TEST_F(ConversionWorkerTest, AnEmptyListStartsNothing) {
  Run();
  EXPECT_EQ(fake.calls, 0);
  EXPECT_EQ(progress.ConvertedTotal(), 0);
  EXPECT_EQ(progress.Read().index, 0);
}

// Traced: the first file sees 1 and saves, so the counter becomes 2; the second sees 2 and fails,
// so it stays 2; the third sees 2 and saves, so it becomes 3. The index still counts all three
// files.
TEST_F(ConversionWorkerTest, AFailedFileLeavesTheCounterConsecutive) {
  AddInputs({"a.tif", "b.tif", "c.tif"});
  const auto order = WalkedNames();
  fake.fails[order[1]] = true;
  state.counter = 1;

  Run();

  EXPECT_EQ(fake.names, order);
  EXPECT_EQ(fake.counters, (std::vector<int32_t>{1, 2, 2}));
  EXPECT_EQ(state.counter, 3);
  EXPECT_EQ(progress.ConvertedTotal(), 2);
  const ProgressSnapshot last = progress.Read();
  EXPECT_EQ(last.index, 3);
  EXPECT_EQ(last.currentFile, dir.File(order[2]));
}

// The stop comes from inside the second call, so the worker must finish that file and check for a
// stop before taking the next one.
TEST_F(ConversionWorkerTest, AStopDuringAFileFinishesItAndStartsNoOther) {
  AddInputs({"a.tif", "b.tif", "c.tif", "d.tif"});
  fake.during[2] = [this] { progress.RequestStop(); };
  Run();
  EXPECT_EQ(fake.calls, 2);
  EXPECT_EQ(progress.ConvertedTotal(), 2);  // the file in hand still counts
  EXPECT_EQ(progress.Read().index, 2);
}

// The clock starts at 5000. The first file has nothing before it and sees 0; the second sees the
// first's 200 ms raised to 1000; the third sees 2500 unchanged; the fourth sees 0 because the
// third failed.
TEST_F(ConversionWorkerTest, PublishesThePreviousFilesDurationWithAOneSecondFloor) {
  AddInputs({"a.tif", "b.tif", "c.tif", "d.tif"});
  const auto order = WalkedNames();
  int64_t now = 5000;
  fake.clock = &now;
  fake.takes = {{order[0], 200}, {order[1], 2500}, {order[2], 300}};
  fake.fails[order[2]] = true;
  Run({}, [&now] { return now; });
  EXPECT_EQ(fake.publishedDurations, (std::vector<int64_t>{0, 1000, 2500, 0}));
}

// With keepSubfolders set, the worker must create "out/a/b/" before the converter runs, or the
// fake's write would fail.
TEST_F(ConversionWorkerTest, CreatesTheRelativeSubfolderWhenKeepingSubfolders) {
  AddInputs({"a.tif"}, "a/b/");
  settings.keepSubfolders = 1;
  Run();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("out/a/b/a.tif.jpg")));
  EXPECT_EQ(progress.ConvertedTotal(), 1);

  // Without the setting nothing is created and the save into the missing folder fails.
  inputs.Clear();
  AddInputs({"b.tif"}, "c/");
  settings.keepSubfolders = 0;
  // Failing the file keeps the fake from writing, so only the worker could have made "out/c".
  fake.fails["b.tif"] = true;
  Run();
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/c")));
}

TEST_F(ConversionWorkerTest, DebugLinesNameEachStepAndTheResultsKeepTheReasons) {
  AddInputs({"a.tif", "b.tif", "new\nline.tif"});
  const auto order = WalkedNames();
  const std::string broken = "b.tif";
  fake.fails[broken] = true;
  // Overwritten with bytes that are not a TIFF header, so its format line reports UNRECOGNIZED.
  testing::WriteBytes(dir.File(broken), "not a tiff");
  std::vector<std::string> lines;
  const DebugSink sink = [&lines](std::string_view line) { lines.emplace_back(line); };

  Run(sink);  // without the DEBUG mode text nothing is printed
  EXPECT_TRUE(lines.empty());

  state.modeText = "DEBUG";
  // The first run used this share, so it is prepared again before the second.
  progress.PrepareConversion();
  Run(sink);
  // A line end in a name is printed as an escape, so that every line stays one line.
  const auto printed = [](std::string path) {
    if (const size_t at = path.find('\n'); at != std::string::npos) path.replace(at, 1, "\\n");
    return path;
  };
  std::vector<std::string> expected;
  for (const std::string& name : order) {
    expected.push_back("Processing: " + printed(dir.File(name)));
    if (name == broken) {
      expected.push_back("File Format: [ERROR] UNRECOGNIZED");
      expected.push_back("[ERROR] Unable to convert the file!");
      expected.push_back("[ERROR] Reason: unreadable data on page 1");
    } else {
      expected.push_back("File Format: TIFF (LE)");
      expected.push_back("[OK] Saving As: " + printed(dir.File("out/" + name + ".jpg")));
    }
  }
  EXPECT_EQ(lines, expected);

  // The front end reads the same outcome as data after the run, in walking order.
  const std::vector<FileResult> results = progress.Results();
  ASSERT_EQ(results.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(results[i].inputPath, dir.File(order[i]));
    EXPECT_EQ(results[i].converted, order[i] != broken);
    EXPECT_EQ(results[i].reason, order[i] == broken ? "unreadable data on page 1" : "");
    EXPECT_EQ(results[i].outputs.size(), order[i] == broken ? 0u : 1u);
  }
}

// The window's stop question holds the worker; the answer decides whether it goes on.
TEST_F(ConversionWorkerTest, AHeldWorkerStartsNoFileUntilReleased) {
  // Both answers are tried in turn on fresh inputs and a fresh share; the fake's call count is
  // reset by hand.
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "answered Yes" : "answered No");
    inputs.Clear();
    AddInputs({"a.tif", "b.tif", "c.tif"});
    progress.PrepareConversion();
    fake.calls = 0;
    // The first file holds the worker from inside its conversion, so the worker must wait before
    // it starts a second.
    fake.during[1] = [this] { progress.pause.Hold(); };

    std::thread worker([this] { Run(); });
    // Waits, for at most thirty seconds, until the worker has reached the hold.
    ASSERT_TRUE(progress.pause.WaitForWorker(std::chrono::seconds(30)));
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(progress.Read().index, 1);
    if (stop) progress.RequestStop();
    progress.pause.Release();
    worker.join();

    EXPECT_EQ(fake.calls, stop ? 1 : 3);
    EXPECT_EQ(progress.ConvertedTotal(), stop ? 1 : 3);
  }
}

// The window polls the share while the worker writes it.
TEST_F(ConversionWorkerTest, AFrontEndCanPollWhileTheWorkerRuns) {
  // Forty files give the polling loop time to overlap the worker's writes.
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("f" + std::to_string(i) + ".tif");
  for (const std::string& name : names) AddInputs({name.c_str()});

  std::atomic<bool> done{false};
  std::thread worker([this, &done] {
    Run();
    done = true;
  });
  int32_t lastSeen = 0;
  // Busy-polls until the worker returns; every snapshot must have a non-decreasing index, and a
  // file name exactly when the index is above zero.
  while (!done) {
    const ProgressSnapshot seen = progress.Read();
    EXPECT_GE(seen.index, lastSeen);
    EXPECT_EQ(seen.index == 0, seen.currentFile.empty());
    lastSeen = seen.index;
  }
  worker.join();
  EXPECT_EQ(progress.Read().index, 40);
  EXPECT_EQ(progress.ConvertedTotal(), 40);
}

struct Stamp {
  int64_t seconds;
  int64_t nanoseconds;
};

Stamp ModificationTime(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

void SetModificationTime(const std::string& path, Stamp stamp) {
  // UTIME_OMIT keeps the access time as it is, so only the modification time changes.
  const timespec times[2] = {{0, UTIME_OMIT}, {stamp.seconds, stamp.nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Runs with a fixed zone that has summer time, so that local seconds differ from UTC.
class ZoneGuard {
 public:
  // Remembers any earlier TZ and restores it, or unsets it, on destruction; tzset makes each
  // change take effect for later time conversions.
  explicit ZoneGuard(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Each case reruns the worker, which rewrites the same output. Mode 1 copies the input's time down
// to the nanosecond. Mode 2 reads the custom value as local time: 1625140800 less two summer hours
// is 1625133600, and 1610712000 less one winter hour is 1610708400. Mode 0 is checked only as
// later than the summer value.
TEST_F(ConversionWorkerTest, StampsOutputsWithTheInputTimeOrTheCustomTime) {
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  AddInputs({"a.tif"});
  const std::string input = dir.File("a.tif");
  const std::string output = dir.File("out/a.tif.jpg");
  SetModificationTime(input, {1000000000, 123456789});

  struct Case {
    int mode;
    int32_t custom;    // local wall-clock seconds
    int64_t expected;  // seconds since 1970 UTC; 0: the time of writing
  };
  const Case cases[] = {
      {1, 0, 1000000000},
      {2, 1625140800, 1625133600},  // 2021-07-01 12:00 summer time is 10:00 UTC
      {2, 1610712000, 1610708400},  // 2021-01-15 12:00 winter time is 11:00 UTC
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    settings.fileTimestamp = static_cast<int8_t>(c.mode);
    settings.customTimestamp = c.custom;
    Run();
    const Stamp stamp = ModificationTime(output);
    if (c.expected == 0) {
      EXPECT_GT(stamp.seconds, 1625140800) << "mode " << c.mode;
    } else {
      EXPECT_EQ(stamp.seconds, c.expected) << "mode " << c.mode;
    }
    if (c.mode == 1) {
      EXPECT_EQ(stamp.nanoseconds, 123456789);
    }
  }
}

TEST_F(ConversionWorkerTest, StampsEveryPageFileOfAMultiPageInputAndNothingElse) {
  AddInputs({"scan.tif"});
  settings.fileTimestamp = 2;
  settings.customTimestamp = 1610712000;
  // Left over from an earlier run of a longer file: not this input's output.
  testing::WriteBytes(dir.File("out/scan[3].jpg"), "old");
  SetModificationTime(dir.File("out/scan[3].jpg"), {1300000000, 0});
  // The converter reports an outputPath unlike the page names, so the worker must stamp exactly
  // the files in savedOutputs; the leftover "scan[3].jpg" keeps its 1300000000.
  ConversionWorker({settings,
                    state,
                    inputs,
                    progress,
                    [this](RunState& s) {
                      // Page names need not differ by the page number alone ("%width%").
                      s.outputPath = dir.File("out/scan.jpg");
                      for (const char* page : {"out/scan_40[1].jpg", "out/scan_52[2].jpg"}) {
                        testing::WriteBytes(dir.File(page), "page");
                        s.savedOutputs.push_back(dir.File(page));
                      }
                      return true;
                    },
                    {},
                    {}});
  const int64_t expected = LocalSecondsToUnixTime(1610712000);
  EXPECT_EQ(ModificationTime(dir.File("out/scan_40[1].jpg")).seconds, expected);
  EXPECT_EQ(ModificationTime(dir.File("out/scan_52[2].jpg")).seconds, expected);
  EXPECT_EQ(ModificationTime(dir.File("out/scan[3].jpg")).seconds, 1300000000);
}

// Only "a" exists beforehand, so both "b" and "c" must be created.
TEST(EnsureOutputSubfolderTest, CreatesEachMissingLevel) {
  testing::TempDir dir;
  RunState state;
  state.outputFolder = dir.Path();
  std::filesystem::create_directory(dir.File("a"));
  state.relativeSubfolder = "a/b/c/";
  EnsureOutputSubfolder(state);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b/c")));
}

}  // namespace
}  // namespace pictorix
