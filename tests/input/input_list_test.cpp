/*
 * Tests the rules for adding single input files and managing the list around them. AddInputFile
 * filters paths by extension, size and duplicates, and records a subfolder relative to the import
 * base. With a window observer, it also proposes an output folder and pushes it into the
 * recent-folder list. That list is kept as tab-separated text in Settings and feeds the output
 * folder box choices. The file also covers deleting selected rows with the selection that follows,
 * and resetting the run state for a new list.
 */
#include "input/input_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace pictorix {
namespace {

// Stands in for the main window: records rows and shows what the output folder box would.
class FakeWindow : public InputListObserver {
 public:
  void RowAdded(const std::string& path) override { rows.push_back(path); }
  // Returns whatever ShowOutputFolders last placed in the box, and empty before that.
  std::string OutputFolderText() override { return boxText; }
  void ShowOutputFolders(const OutputFolderChoices& choices) override {
    shown = choices;
    // at() throws std::out_of_range for a bad selected index, so such a choice fails the test.
    boxText = choices.items.at(choices.selected);
  }

  std::vector<std::string> rows;
  std::string boxText;
  std::optional<OutputFolderChoices> shown;
};

class InputListTest : public ::testing::Test {
 protected:
  InputListTest() { SetDefaults(settings, false); }

  // Console mode has no observer. Window mode reports to the fake window.
  InputContext Console() { return {inputs, state, settings, nullptr}; }
  InputContext Window() { return {inputs, state, settings, &window}; }

  testing::TempDir dir;
  InputSet inputs;
  RunState state;
  Settings settings;
  FakeWindow window;
};

TEST_F(InputListTest, AcceptsOnlyNonEmptyFilesWithATiffExtension) {
  for (const char* name : {"scan.TIF", "scan.tiff", "scan.tif", "scan.jpg", "scan", "scan.tif.bak",
                           "scan. tif", "dotted.d/plain"}) {
    std::filesystem::create_directories(std::filesystem::path(dir.File(name)).parent_path());
    testing::WriteBytes(dir.File(name), "II*");
  }
  testing::WriteBytes(dir.File("empty.tif"), "");
  std::filesystem::create_directory(dir.File("folder.tif"));

  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {
      {"scan.TIF", true},    {"scan.tiff", true},       {"scan.tif", true},
      {"scan.jpg", false},   {"scan", false},           {"scan.tif.bak", false},
      {"scan. tif", false},  {"dotted.d/plain", false}, {"empty.tif", false},
      {"missing.tif", true},  // the conversion reports a file it cannot load
      {"folder.tif", true},   // only an empty file is refused by its size
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddInputFile(Console(), dir.File(c.name)), c.accepted) << c.name;
  }
  EXPECT_EQ(inputs.Size(), 5u);
}

TEST_F(InputListTest, RefusesAPathAlreadyInTheListButNotOneDifferingInCase) {
  EXPECT_TRUE(AddInputFile(Console(), "/data/Scan.tif"));
  // Duplicates are found by exact path comparison, so only the lower-case spelling is new.
  EXPECT_FALSE(AddInputFile(Console(), "/data/Scan.tif"));
  EXPECT_TRUE(AddInputFile(Console(), "/data/scan.tif"));
  EXPECT_EQ(inputs.Size(), 2u);
}

TEST(RelativeSubfolderTest, IsTheFolderBelowTheBase) {
  struct Case {
    const char* path;
    const char* base;
    const char* subfolder;
  };
  const Case cases[] = {
      {"/in/a/b/x.tif", "/in/", "a/b/"},
      {"/in/x/y.tif", "/in/", "x/"},
      {"/in/y.tif", "/in/", ""},
      {"/other/z.tif", "/in/", ""},
      {"/in/a.tif", "", ""},
      {"", "/in/", ""},
      // The base text again deeper down, and only inside the path.
      {"/in/a/in/x.tif", "/in/", "a/in/"},
      {"/in/in/x.tif", "/in/", "in/"},
      {"/top/in/x.tif", "/in/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RelativeSubfolder(c.path, c.base), c.subfolder) << c.path << " in " << c.base;
  }
}

TEST_F(InputListTest, RecordsTheSubfolderAgainstTheImportBaseFolder) {
  state.importBaseFolder = "/in/";
  ASSERT_TRUE(AddInputFile(Console(), "/in/x/y.tif"));
  ASSERT_TRUE(AddInputFile(Console(), "/other/z.tif"));
  // "/in/x/y.tif" minus the base "/in/" and the file name leaves "x/".
  EXPECT_EQ(inputs.Find("/in/x/y.tif")->subfolder, "x/");
  EXPECT_EQ(inputs.Find("/other/z.tif")->subfolder, "");
}

TEST_F(InputListTest, FirstFileProposesItsFolderAsOutputFolder) {
  settings.recentOutFolders = "/old/";
  ASSERT_TRUE(AddInputFile(Window(), "/photos/a.tif"));
  ASSERT_TRUE(AddInputFile(Window(), "/elsewhere/b.tif"));

  EXPECT_EQ(window.rows, (std::vector<std::string>{"/photos/a.tif", "/elsewhere/b.tif"}));
  // Only the first file sets the output folder. The second, in another folder, changes nothing.
  EXPECT_EQ(state.outputFolder, "/photos/");
  // The new folder goes to the front of the tab-separated list, ahead of "/old/".
  EXPECT_EQ(settings.recentOutFolders, "/photos/\t/old/");
  ASSERT_TRUE(window.shown);
  EXPECT_EQ(window.shown->items, (std::vector<std::string>{"/photos/", "/old/"}));
  EXPECT_EQ(window.shown->selected, 0);
}

TEST_F(InputListTest, AfterAFolderImportTheImportedFolderIsProposed) {
  state.importBaseFolder = "/in/";
  ASSERT_TRUE(AddInputFile(Window(), "/in/x/y.tif"));
  // With an import base set, the base is proposed rather than the file's own folder "/in/x/".
  EXPECT_EQ(state.outputFolder, "/in/");
}

TEST_F(InputListTest, ConsoleModeLeavesOutputFolderAndRecentFoldersAlone) {
  settings.recentOutFolders = "/old/";
  ASSERT_TRUE(AddInputFile(Console(), "/photos/a.tif"));
  EXPECT_EQ(state.outputFolder, "");
  EXPECT_EQ(settings.recentOutFolders, "/old/");
}

TEST(RecentOutputFolderTest, PushKeepsNewestFirstWithoutDuplicates) {
  struct Case {
    const char* before;
    const char* pushed;
    const char* after;
  };
  const Case cases[] = {
      {"A\tB\tC", "B", "B\tA\tC"},
      {"A\tB\tC", "D", "D\tA\tB"},
      {"A\tB\tC", "b", "b\tA\tC"},  // compared without letter case
      {"", "A", "A"},
      {" A \t\tB", "C", "C\tA\tB"},  // entries are trimmed, empty ones dropped
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.outFoldersNumber = 3;
    settings.recentOutFolders = c.before;
    EXPECT_TRUE(PushRecentOutputFolder(settings, c.pushed));
    EXPECT_EQ(settings.recentOutFolders, c.after) << c.before << " + " << c.pushed;
  }

  Settings settings;
  settings.outFoldersNumber = 3;
  settings.recentOutFolders = "A";
  // An empty folder is refused and the list stays as it was.
  EXPECT_FALSE(PushRecentOutputFolder(settings, ""));
  EXPECT_EQ(settings.recentOutFolders, "A");
}

TEST(RecentOutputFolderTest, ReadsTrimmedFields) {
  Settings settings;
  settings.recentOutFolders = "  /a/ \t/b/";
  EXPECT_EQ(RecentOutputFolder(settings, 0), "/a/");
  EXPECT_EQ(RecentOutputFolder(settings, 1), "/b/");
  // An index past the last field gives an empty string.
  EXPECT_EQ(RecentOutputFolder(settings, 2), "");
}

TEST(OutputFolderBoxTest, SelectsTheCurrentOutputFolder) {
  Settings settings;
  settings.outFoldersNumber = 5;
  // With no recent folders there are no choices at all.
  EXPECT_FALSE(OutputFolderBoxChoices(settings, "/a/"));

  settings.recentOutFolders = "/a/\t/b/\t/c/";
  auto choices = OutputFolderBoxChoices(settings, "/b/");
  ASSERT_TRUE(choices);
  EXPECT_EQ(choices->items, (std::vector<std::string>{"/a/", "/b/", "/c/"}));
  EXPECT_EQ(choices->selected, 1);
  // "/B/" matches no entry exactly, so the selection falls back to the first item.
  EXPECT_EQ(OutputFolderBoxChoices(settings, "/B/")->selected, 0);  // exact comparison
}

TEST(DeleteSelectedEntriesTest, RemovesRowsAndEntriesAndPicksTheNextRow) {
  struct Case {
    std::vector<bool> selected;
    std::vector<std::string> rowsAfter;
    std::optional<size_t> selection;
  };
  // The selection returned is the row that followed the last deleted one, or the last row if none
  // follows. Deleting rows 3 and 4 leaves index 2. Deleting rows 1 and 3 puts /4.tif at index 2.
  // With nothing deleted the result is 0, and with all rows deleted there is no selection.
  const Case cases[] = {
      {{false, false, false, true, true}, {"/0.tif", "/1.tif", "/2.tif"}, 2},
      {{false, true, false, true, false}, {"/0.tif", "/2.tif", "/4.tif"}, 2},
      {{true, false, false, false, false}, {"/1.tif", "/2.tif", "/3.tif", "/4.tif"}, 0},
      {{false, false, false, false, false}, {"/0.tif", "/1.tif", "/2.tif", "/3.tif", "/4.tif"}, 0},
      {{true, true, true, true, true}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    InputSet inputs;
    std::vector<std::string> rows;
    for (int i = 0; i < 5; ++i) {
      rows.push_back("/" + std::to_string(i) + ".tif");
      // Each row is also stored in the set, so the test checks that rows and entries are removed
      // together.
      inputs.Store(rows.back(), {true, ""});
    }
    // A modifiable copy, since the case row is const.
    std::vector<bool> selected = c.selected;
    EXPECT_EQ(DeleteSelectedEntries(inputs, rows, selected), c.selection);
    EXPECT_EQ(rows, c.rowsAfter);
    EXPECT_EQ(inputs.Size(), c.rowsAfter.size());
    for (const auto& row : rows) EXPECT_NE(inputs.Find(row), nullptr) << row;
  }
}

TEST_F(InputListTest, ResetWorkStateStartsANewList) {
  state.inputPath = "/in/a.tif";
  state.outputFolder = "/out/";
  state.outputExtension = "jpg";
  state.importBaseFolder = "/in/";
  state.modeText = "DEBUG";
  state.saveFlags = 95;
  state.formatId = 2;
  state.counter = 7;
  // Starts at 0, outside the 1 to 99999 range, so the checks below would catch a value left
  // unchanged.
  state.randomNumber = 0;
  state.outputWidth = 640;
  inputs.Store("/in/a.tif", {true, ""});
  // Emptied so the test can see the reset restore the default extensions.
  inputs.acceptedExtensions.clear();

  ResetWorkState(state, inputs);

  EXPECT_EQ(state.inputPath, "");
  EXPECT_EQ(state.outputFolder, "");
  EXPECT_EQ(state.outputExtension, "");
  EXPECT_EQ(state.importBaseFolder, "");
  EXPECT_EQ(state.modeText, "");
  EXPECT_EQ(state.saveFlags, 0);
  EXPECT_EQ(state.formatId, 0);
  EXPECT_EQ(state.counter, 1);
  EXPECT_GE(state.randomNumber, 1);
  EXPECT_LE(state.randomNumber, 99999);
  // The output width is the only state field here that survives the reset.
  EXPECT_EQ(state.outputWidth, 640);
  EXPECT_TRUE(inputs.Empty());
  EXPECT_EQ(inputs.acceptedExtensions, (std::vector<std::string>{"tif", "tiff"}));
}

}  // namespace
}  // namespace pictorix
