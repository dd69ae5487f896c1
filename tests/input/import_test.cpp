/*
 * Tests the import workers that fill an InputSet from a folder tree or from a list file. Each call
 * receives an InputContext (input set, run state, settings, optional observer) and a
 * ProgressShare. The ProgressShare carries the converted total, the entry index, stop requests and
 * a pause gate. Each fixture prepares the import once in its constructor. Tests that import again
 * call PrepareImport again, and ResetTotal when the total must start from zero. Files are created
 * with small non-empty contents, because empty files are refused.
 */
#include "input/import.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace pictorix {
namespace {

// A set, so comparisons do not depend on walk order, which follows hash buckets.
std::set<std::string> Paths(const InputSet& inputs) {
  std::set<std::string> paths;
  for (const auto& item : inputs.Walk()) paths.insert(item.path);
  return paths;
}

// Clears the running flag as soon as the first file is accepted, the way a front end's stop
// request lands while the worker is busy with an entry.
class StopAfterFirstRow : public InputListObserver {
 public:
  // Holds a reference, so the ProgressShare must outlive the observer.
  explicit StopAfterFirstRow(ProgressShare& progress) : progress_(progress) {}
  void RowAdded(const std::string&) override { progress_.RequestStop(); }
  // A fixed folder text, so the code that reads the output folder box has a value to work with.
  std::string OutputFolderText() override { return "/out/"; }
  void ShowOutputFolders(const OutputFolderChoices&) override {}

 private:
  ProgressShare& progress_;
};

class ImportTest : public ::testing::Test {
 protected:
  ImportTest() {
    // The input-list fixture passes false here. These tests pass true.
    SetDefaults(settings, true);
    progress.PrepareImport();
  }

  InputContext Context(InputListObserver* observer = nullptr) {
    // A null observer means no window receives rows.
    return {inputs, state, settings, observer};
  }
  void File(const std::string& name) {
    // Creates the parent folders, so nested names such as "in/sub/1.tif" can be written directly.
    std::filesystem::create_directories(std::filesystem::path(dir.File(name)).parent_path());
    testing::WriteBytes(dir.File(name), "II*\0");
  }

  testing::TempDir dir;
  InputSet inputs;
  RunState state;
  Settings settings;
  ProgressShare progress;
};

TEST_F(ImportTest, FolderImportTakesTopLevelEntriesAndScansSubfolders) {
  for (const char* name : {"in/a.tif", "in/b.TIFF", "in/notes.txt", "in/sub/1.tif", "in/sub/2.tif",
                           "in/sub/3.tif", "in/sub/4.tif"}) {
    File(name);
  }
  state.importBaseFolder = dir.File("in/");
  // Four top-level entries: a.tif, b.TIFF, notes.txt and the folder sub. Folders and non-TIFF
  // files both count.
  EXPECT_EQ(CountFolderEntries(state.importBaseFolder), 4);

  FolderImportWorker(Context(), progress);

  // Six files: two at the top level plus four in sub. notes.txt is counted as an entry but not
  // imported.
  EXPECT_EQ(progress.ConvertedTotal(), 6);
  // The index advances once per top-level entry (4), not once per imported file (6).
  EXPECT_EQ(progress.Read().index, 4);
  // The subfolder is relative to importBaseFolder and keeps its trailing slash.
  EXPECT_EQ(inputs.Find(dir.File("in/sub/3.tif"))->subfolder, "sub/");
  EXPECT_EQ(inputs.Find(dir.File("in/a.tif"))->subfolder, "");

  // A second import adds to the same total until the caller resets it.
  File("more/c.tif");
  state.importBaseFolder = dir.File("more/");
  progress.PrepareImport();
  FolderImportWorker(Context(), progress);
  // 6 + 1 = 7, because PrepareImport leaves the total as it was.
  EXPECT_EQ(progress.ConvertedTotal(), 7);
}

TEST_F(ImportTest, ScanFolderDescendsEveryLevelAndSurvivesALinkLoop) {
  File("tree/a/b/c/deep.tif");
  File("tree/top.tif");
  // The link tree/a/back points back at tree, so a naive descent would never end.
  std::filesystem::create_directory_symlink(dir.File("tree"), dir.File("tree/a/back"));
  // ScanFolder returns the number of files it added. Each real file counts once despite the loop.
  EXPECT_EQ(ScanFolder(Context(), dir.File("tree/")), 2);
  EXPECT_EQ(Paths(inputs),
            (std::set<std::string>{dir.File("tree/a/b/c/deep.tif"), dir.File("tree/top.tif")}));
}

// Records the rows in the order the list shows them.
class RowOrder : public InputListObserver {
 public:
  void RowAdded(const std::string& path) override { rows.push_back(path); }
  std::string OutputFolderText() override { return "/out/"; }
  void ShowOutputFolders(const OutputFolderChoices&) override {}
  std::vector<std::string> rows;
};

TEST_F(ImportTest, FoldersAreImportedInNameOrderWithNumbersComparedAsNumbers) {
  // Created in neither order, so that no file system hands them over sorted by chance; by bytes
  // "page10" would come before "page2", "Page3" before "page1" and "sub10" before "sub9".
  for (const char* name :
       {"in/sub10/b.tif", "in/page10.tif", "in/sub9/x.tif", "in/Page3.tif", "in/page2.tif",
        "in/zeta.tif", "in/sub9/a2.tif", "in/page1.tif", "in/sub9/a10.tif", "in/page02.tif"}) {
    File(name);
  }
  const std::vector<std::string> expected = {
      "page1.tif", "page02.tif",  "page2.tif",    "Page3.tif",  "page10.tif",
      "zeta.tif",  "sub9/a2.tif", "sub9/a10.tif", "sub9/x.tif", "sub10/b.tif"};
  RowOrder order;
  state.importBaseFolder = dir.File("in/");
  FolderImportWorker(Context(&order), progress);
  std::vector<std::string> rows;
  // Strips the "in/" prefix, so the expected list holds short names.
  for (const std::string& row : order.rows) rows.push_back(row.substr(dir.File("in/").size()));
  EXPECT_EQ(rows, expected);
}

TEST_F(ImportTest, AFolderReachedThroughManyLinksIsImportedOnce) {
  // Two links per level to the level below: 2^4 paths lead to the one file at the bottom.
  File("shared/l4/leaf.tif");
  // Built from level 3 upward, so the level each new link points to (level + 1) already exists.
  // "l4" was made by File.
  for (int level = 3; level >= 0; --level) {
    const std::string below = dir.File("shared/l" + std::to_string(level + 1));
    std::filesystem::create_directory(dir.File("shared/l" + std::to_string(level)));
    for (const char* name : {"/x", "/y"}) {
      std::filesystem::create_directory_symlink(
          below, dir.File("shared/l" + std::to_string(level)) + name);
    }
  }
  std::filesystem::create_directory(dir.File("in"));
  std::filesystem::create_directory_symlink(dir.File("shared/l0"), dir.File("in/one"));
  std::filesystem::create_directory_symlink(dir.File("shared/l0"), dir.File("in/two"));
  state.importBaseFolder = dir.File("in/");
  progress.PrepareImport();
  FolderImportWorker(Context(), progress);
  // sixteen link paths to one file must still import it once, in total and in the set.
  EXPECT_EQ(progress.ConvertedTotal(), 1);
  EXPECT_EQ(inputs.Size(), 1u);
}

TEST_F(ImportTest, ListFileImportsExistingLinesOnly) {
  File("a.tif");
  File("b.tif");
  File("c.tif");
  File("d.tif");
  File("folder/e.tif");
  File("folder/sub/f.tif");
  const std::string list = "\xEF\xBB\xBF" + dir.File("a.tif") + "\r\n" +  // BOM, CR LF
                           "\r\n" +                                       // blank line
                           "   " + dir.File("b.tif") + "  \r\n" +         // padded
                           dir.File("missing.tif") + "\n" +               // skipped
                           dir.File("c.tif") + "\r" +                     // CR alone
                           dir.File("folder") + "\n" +                    // a folder line
                           dir.File("d.tif");                             // no line end
  testing::WriteBytes(dir.File("list.txt"), list);
  state.inputPath = dir.File("list.txt");

  std::vector<SkippedListLine> skipped;
  ListImportWorker(Context(), progress,
                   [&](const SkippedListLine& line) { skipped.push_back(line); });

  EXPECT_EQ(Paths(inputs),
            (std::set<std::string>{dir.File("a.tif"), dir.File("b.tif"), dir.File("c.tif"),
                                   dir.File("d.tif"), dir.File("folder/e.tif"),
                                   dir.File("folder/sub/f.tif")}));
  EXPECT_EQ(progress.ConvertedTotal(), 6);
  // Five lines taken: a, b, c, folder and d.
  EXPECT_EQ(progress.Read().index, 5);  // lines taken: missing and blank ones are not
  EXPECT_EQ(CountLines(state.inputPath), 5);
  ASSERT_EQ(skipped.size(), 1u);  // the blank line is no path, so it is not told of
  EXPECT_EQ(skipped[0].number, 4);
  EXPECT_EQ(skipped[0].path, dir.File("missing.tif"));
  // The skipped line carries the system error number, here "no such file".
  EXPECT_EQ(skipped[0].error, ENOENT);
}

TEST_F(ImportTest, AListThatIsNotTextImportsNothing) {
  // Read as lists, the refused ones would import the file in "in": its folder stands on a line
  // of its own, or before a NUL byte that ends the path handed to the system.
  File("in/a.tif");
  const std::string folder = dir.File("in");
  const struct {
    std::string bytes;
    // Any negative value means the file must be read as a list and yield no refusal.
    int64_t nulAt;  // -1: read as a list
  } cases[] = {
      {std::string("II*\0\n", 5) + folder + "\n", 3},
      {"\xFF\xFE" + folder + std::string("\0\n\0", 3), 2 + static_cast<int64_t>(folder.size())},
      {std::string("\0\0\xFE\xFF", 4) + folder, -1},  // NUL bytes in the mark only
      {folder + "\n", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nulAt);
    testing::WriteBytes(dir.File("list.lst"), c.bytes);
    const std::string refusal = ListFileRefusal(dir.File("list.lst"));
    if (c.nulAt < 0) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find("NUL byte at offset " + std::to_string(c.nulAt) + " "),
                std::string::npos)
          << refusal;
    }
    // A fresh set and a reset total per case, so counts never carry over.
    InputSet fresh;
    state.inputPath = dir.File("list.lst");
    progress.ResetTotal();
    ListImportWorker({fresh, state, settings, nullptr}, progress);
    // When read as a list, the folder line imports in/a.tif: one file.
    EXPECT_EQ(fresh.Size(), c.nulAt < 0 ? 1u : 0u);
  }
  // A missing file produces no refusal text. Its failure surfaces as an empty import instead.
  EXPECT_EQ(ListFileRefusal(dir.File("no-such-list.txt")), "");
}

TEST_F(ImportTest, EveryByteOrderMarkIsSkipped) {
  File("a.tif");
  // UTF-8, UTF-16 LE and BE, UTF-32 LE and BE marks, then no mark at all. Each is followed by the
  // same plain-byte path.
  const std::string marks[] = {
      {"\xEF\xBB\xBF", 3}, {"\xFF\xFE", 2},     {"\xFE\xFF", 2},
      {"\xFF\xFE\0\0", 4}, {"\0\0\xFE\xFF", 4}, {},
  };
  for (const std::string& mark : marks) {
    InputSet fresh;
    testing::WriteBytes(dir.File("list.lst"), mark + dir.File("a.tif") + "\n");
    state.inputPath = dir.File("list.lst");
    progress.ResetTotal();
    ListImportWorker({fresh, state, settings, nullptr}, progress);
    EXPECT_EQ(progress.ConvertedTotal(), 1) << "mark of " << mark.size() << " bytes";
  }
}

// A missing list and a missing folder both import nothing, and their counters return 0.
TEST_F(ImportTest, UnreadableInputsAddNothing) {
  state.inputPath = dir.File("no-such-list.txt");
  ListImportWorker(Context(), progress);
  state.importBaseFolder = dir.File("no-such-folder/");
  FolderImportWorker(Context(), progress);
  EXPECT_EQ(progress.ConvertedTotal(), 0);
  EXPECT_EQ(CountLines(state.inputPath), 0);
  EXPECT_EQ(CountFolderEntries(state.importBaseFolder), 0);
}

TEST_F(ImportTest, CountLinesCountsLineFeedsAcrossBlocks) {
  testing::WriteBytes(dir.File("short.txt"), "a\nb\r\nc");
  // Two LF bytes. The final "c" has no line end and is not counted.
  EXPECT_EQ(CountLines(dir.File("short.txt")), 2);
  testing::WriteBytes(dir.File("long.txt"), std::string(70000, '\n') + "x\r\n");
  // 70000 line feeds plus the LF of the closing CR LF: 70001. The file is long enough to be read
  // in more than one block.
  EXPECT_EQ(CountLines(dir.File("long.txt")), 70001);
}

TEST_F(ImportTest, AStopRequestEndsTheImportAfterTheEntryInHand) {
  for (const char* name : {"in/a.tif", "in/b.tif", "in/c.tif"}) File(name);
  testing::WriteBytes(dir.File("list.txt"), dir.File("in/a.tif") + "\n" + dir.File("in/b.tif") +
                                                "\n" + dir.File("in/c.tif") + "\n");
  using Worker = void (*)(const InputContext&, ProgressShare&);
  const Worker listWorker = [](const InputContext& context, ProgressShare& progress) {
    ListImportWorker(context, progress);
  };
  for (Worker worker : {Worker(FolderImportWorker), listWorker}) {
    InputSet fresh;
    // A new observer per worker, bound to the shared progress.
    StopAfterFirstRow stopper(progress);
    state.importBaseFolder = dir.File("in/");
    state.inputPath = dir.File("list.txt");
    progress.ResetTotal();
    // ResetTotal zeroes the count left by the previous worker. PrepareImport readies the next run.
    progress.PrepareImport();
    worker({fresh, state, settings, &stopper}, progress);
    // Stopping during the first row leaves exactly one file added, counted and indexed by each
    // worker.
    EXPECT_EQ(fresh.Size(), 1u);
    EXPECT_EQ(progress.ConvertedTotal(), 1);
    EXPECT_EQ(progress.Read().index, 1);
  }
}

TEST_F(ImportTest, AHeldWorkerWaitsBeforeItsFirstEntry) {
  File("in/a.tif");
  File("in/b.tif");
  state.importBaseFolder = dir.File("in/");
  // Held before the thread starts, so the worker cannot pass its first entry first.
  progress.pause.Hold();
  // std::ref makes the worker share this ProgressShare rather than work on a copy.
  std::thread worker(FolderImportWorker, Context(), std::ref(progress));
  // Bounded wait: it returns false if the worker never reaches the gate within 30 seconds.
  ASSERT_TRUE(progress.pause.WaitForWorker(std::chrono::seconds(30)));
  EXPECT_EQ(progress.Read().index, 0);  // readable while the worker waits
  progress.pause.Release();
  worker.join();
  EXPECT_EQ(progress.ConvertedTotal(), 2);
}

}  // namespace
}  // namespace pictorix
