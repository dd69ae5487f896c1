/*
 * Tests list-file export and import, file-dialog filters and folder selection in the main window,
 * with file dialogs and message boxes replaced by answerers that record each request and return
 * canned answers. DialogTest installs these answerers in its constructor and restores the previous
 * ones in its destructor. Each test sets `answers` and `yes` before running a command, then
 * inspects `requests` and `questions`. Commands that start background work set `w.busy`, so the
 * tests wait for it to clear before checking rows, files or status text.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <fstream>

#include "support/temp_dir.h"
#include "ui/main/file_dialogs.h"
#include "ui/main/message_boxes.h"
#include "ui/main/window_commands.h"
#include "window_fixture.h"

namespace pictorix {
namespace {

using testing::ReadBytes;
using testing::WindowTest;

TEST(FileFilters, TiffExtensionsShareOneLine) {
  const std::vector<FileFilter> filters =
      InputFileFilters({"tiff", "tif"}, "All Supported Files", "All Files");
  // Both extensions land on one format line rather than two. The combined line keeps the order
  // passed in ("tiff" first), while the format's own line lists "*.tif" first.
  const std::vector<FileFilter> expected = {{"All Supported Files", "*.tiff;*.tif"},
                                            {"Tagged Image File Format", "*.tif;*.tiff"},
                                            {"All Files", "*.*"}};
  EXPECT_EQ(filters, expected);
}

class DialogTest : public WindowTest {
 protected:
  DialogTest() {
    // Records every dialog request and returns the current `answers`. An empty list stands for a
    // cancelled dialog, which the last test relies on.
    previousDialog = SetDialogAnswerer([this](const FileDialogRequest& request) {
      requests.push_back(request);
      return answers;
    });
    // Records only the message text and returns `yes`. Because `yes` starts false, every question
    // is declined unless a test sets it.
    previousBox = SetBoxAnswerer([this](QWidget*, BoxKind, const QString&, const QString& text) {
      questions.push_back(text);
      return yes;
    });
  }
  // Restoring the previous answerers keeps these lambdas, which capture `this`, from being called
  // after the fixture is gone.
  ~DialogTest() override {
    SetDialogAnswerer(previousDialog);
    SetBoxAnswerer(previousBox);
  }

  QStringList answers;
  std::vector<FileDialogRequest> requests;
  std::vector<QString> questions;
  bool yes = false;
  DialogAnswerer previousDialog;
  BoxAnswerer previousBox;
};

TEST_F(DialogTest, ExportedListsImportBackAndOverwritingAsksFirst) {
  MainWindow& w = Open();
  const std::vector<std::string> paths{dir.File("b.tif"), dir.File("ü a.tiff"), dir.File("c.tif")};
  for (const std::string& path : paths) {
    std::ofstream(path) << "x";
    AddInputFile({inputs, state, settings, &w}, path);
  }
  answers = {QString::fromStdString(dir.File("list"))};  // no extension: ".txt" is added
  ExportListCommand(w);
  // Export runs in the background, so the file can only be read once `busy` has cleared.
  ASSERT_TRUE(w.busy);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.busy; }));
  // A UTF-8 byte order mark, then each path in row order ending with CRLF. The "ü" path checks
  // that non-ASCII names survive the round trip.
  EXPECT_EQ(ReadBytes(dir.File("list.txt")),
            "\xEF\xBB\xBF" + paths[0] + "\r\n" + paths[1] + "\r\n" + paths[2] + "\r\n");
  EXPECT_EQ(w.StatusText(), "Export complete, entries saved: 3");
  EXPECT_TRUE(questions.empty());

  // Onto the existing file: asked, and No leaves it alone.
  const std::string exported = ReadBytes(dir.File("list.txt"));
  answers = {QString::fromStdString(dir.File("list.txt"))};
  ExportListCommand(w);
  // The overwrite question is declined, so no background job starts and `busy` stays false.
  EXPECT_FALSE(w.busy);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "The file already exist. Do you want to overwrite it?");
  EXPECT_EQ(ReadBytes(dir.File("list.txt")), exported);

  // Emptying the rows first means the import's count of 3 shows that every listed path was added
  // anew.
  w.NewList();
  // `answers` still names list.txt from the declined export, so the import dialog returns that
  // file.
  ImportListFileCommand(w);
  ASSERT_TRUE(w.busy);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.busy; }));
  EXPECT_EQ(w.RowPaths(), paths);
  EXPECT_EQ(w.StatusText(), "Import complete, new files added: 3");
  EXPECT_EQ(requests.back().title, "Import Input Files From A List");
  EXPECT_EQ(requests.back().filters.front(), (FileFilter{"Text Files", "*.txt;*.lst"}));
}

TEST_F(DialogTest, AListThatIsNotTextIsRefusedWithAMessage) {
  MainWindow& w = Open();
  std::filesystem::create_directories(dir.File("in"));
  std::ofstream(dir.File("in/a.tif")) << "x";
  // Read as a list, its second line would import the folder.
  testing::WriteBytes(dir.File("binary.lst"), std::string("II*\0\n", 5) + dir.File("in") + "\n");
  answers = {QString::fromStdString(dir.File("binary.lst"))};
  ImportListFileCommand(w);
  // The refusal comes before any background work, so `busy` never turns on and no row appears. The
  // message goes through the box answerer and is counted in `questions`.
  EXPECT_FALSE(w.busy);
  EXPECT_TRUE(w.RowPaths().empty());
  ASSERT_EQ(questions.size(), 1u);
  // Only the start of the message is fixed. The streamed text prints the whole message if the
  // check fails.
  EXPECT_TRUE(questions[0].startsWith(
      "The following file is not a list of files, so nothing was imported from it:\r\n" +
      QString::fromStdString(dir.File("binary.lst")) + "\r\n"))
      << questions[0].toStdString();
}

TEST_F(DialogTest, FoldersChosenInDialogsAreUsedWithTheirSlash) {
  MainWindow& w = Open();
  std::filesystem::create_directories(dir.File("in/sub"));
  std::ofstream(dir.File("in/sub/a.tif")) << "x";
  answers = {QString::fromStdString(dir.File("in"))};
  SelectInputFolder(w);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.busy; }));
  // The dialog answered without a trailing slash, and the stored base folder has one appended. The
  // single row shows that the folder import reached the subfolder.
  EXPECT_EQ(state.importBaseFolder, dir.File("in/"));
  EXPECT_EQ(w.RowPaths(), std::vector<std::string>{dir.File("in/sub/a.tif")});

  answers = {QString::fromStdString(dir.File("in/sub"))};
  w.RunCommand(Command::SelectOutputFolder);
  EXPECT_EQ(state.outputFolder, dir.File("in/sub/"));
  EXPECT_EQ(w.OutputFolderBox()->currentText().toStdString(), dir.File("in/sub/"));

  answers = {};  // cancelled: nothing changes
  w.RunCommand(Command::SelectOutputFolder);
  EXPECT_EQ(state.outputFolder, dir.File("in/sub/"));
  // The title check shows that the cancelled dialog was still asked for.
  EXPECT_EQ(requests.back().title, "Select Output Folder");
}

}  // namespace
}  // namespace pictorix
