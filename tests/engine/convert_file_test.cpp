#include "engine/convert_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "engine/encode/output_file.h"
#include "engine_test_support.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

using testing::FileNames;
using testing::LoadImage;
using testing::PixelAt;
using testing::TempDir;

using Names = std::vector<std::string>;

// A folder holding the input files and an "out/" folder for the results.
class ConvertFileTest : public ::testing::Test {
 protected:
  ConvertFileTest() : out_(dir_.Path() + "out/") {
    std::filesystem::create_directory(out_);
    settings_ = testing::DefaultSettings();
  }

  // Three pages told apart by their width: 30, 40 and 50 pixels, 20 high.
  std::string WriteThreePages(const std::string& name = "name.tif") {
    const std::string path = dir_.File(name);
    Bitmap a = testing::MakeRgb(30, 20, 255, 0, 0);
    Bitmap b = testing::MakeRgb(40, 20, 0, 255, 0);
    Bitmap c = testing::MakeRgb(50, 20, 0, 0, 255);
    testing::WriteTiff(path, {a.get(), b.get(), c.get()});
    return path;
  }

  bool Convert(const std::string& input) {
    state_ = testing::JpegRun(settings_, out_, input);
    return ConvertFile(settings_, state_, context_);
  }

  int OutputWidth(const std::string& name) { return WidthOf(LoadImage(out_ + name)); }

  TempDir dir_;
  std::string out_;
  Settings settings_;
  RunState state_;
  ConversionContext context_;
};

TEST(SelectPages, ByFrameLoadingValue) {
  struct Case {
    int selection, count, first, last;
  };
  const Case cases[] = {
      {0, 3, 0, 2}, {1, 3, 0, 0}, {2, 1, 0, 0}, {2, 2, 0, 0}, {2, 3, 1, 1},
      {2, 4, 1, 1}, {2, 5, 2, 2}, {3, 4, 3, 3}, {9, 3, 0, 2}, {-1, 2, 0, 1},
  };
  RunState state;
  for (const Case& c : cases) {
    const PageRange range = SelectPages(c.selection, c.count, state);
    EXPECT_EQ(range.first, c.first) << c.selection << " of " << c.count;
    EXPECT_EQ(range.last, c.last) << c.selection << " of " << c.count;
  }
  std::set<int> drawn;
  for (int i = 0; i < 200; ++i) {
    const PageRange range = SelectPages(4, 3, state);
    EXPECT_EQ(range.first, range.last);
    drawn.insert(range.first);
  }
  EXPECT_EQ(drawn, (std::set<int>{0, 1, 2}));
}

TEST(InsertPageSuffix, BeginsAtLengthMinusExtension) {
  struct Case {
    const char* path;
    size_t extensionLength;
    int page;
    const char* expected;
  };
  const Case cases[] = {
      {"/out/scan.jpg", 3, 1, "/out/scan[1].jpg"},
      {"/out/scan.jpg", 3, 12, "/out/scan[12].jpg"},
      {"a_2021", 3, 1, "a_[1]2021"},
      {"/out/scan.tiff", 4, 2, "/out/scan[2].tiff"},
      {"/out/Bücher ü.jpg", 3, 1, "/out/Bücher ü[1].jpg"},
      {"/out/aüüüü", 3, 1, "/out/a[1]üüüü"},  // counted in characters, not bytes
      {"ab", 3, 1, "[1]ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InsertPageSuffix(c.path, c.extensionLength, c.page), c.expected) << c.path;
  }
}

TEST_F(ConvertFileTest, EveryPageGetsItsNumber) {
  EXPECT_TRUE(Convert(WriteThreePages()));
  EXPECT_EQ(FileNames(out_), (Names{"name[1].jpg", "name[2].jpg", "name[3].jpg"}));
  EXPECT_EQ(OutputWidth("name[1].jpg"), 30);
  EXPECT_EQ(OutputWidth("name[2].jpg"), 40);
  EXPECT_EQ(OutputWidth("name[3].jpg"), 50);
  // The state holds the last page's name without its number, and the counters are untouched.
  EXPECT_EQ(state_.outputPath, out_ + "name.jpg");
  EXPECT_EQ(state_.outputWidth, 50);
  EXPECT_EQ(state_.counter, 1);
}

TEST_F(ConvertFileTest, OnePageSelectedHasNoNumber) {
  const std::string input = WriteThreePages();
  const std::pair<int, int> cases[] = {{1, 30}, {2, 40}, {3, 50}};
  for (const auto& [selection, width] : cases) {
    std::filesystem::remove_all(out_);
    std::filesystem::create_directory(out_);
    settings_.tiffFrameLoading = selection;
    EXPECT_TRUE(Convert(input));
    EXPECT_EQ(FileNames(out_), Names{"name.jpg"}) << selection;
    EXPECT_EQ(OutputWidth("name.jpg"), width) << selection;
  }
}

TEST_F(ConvertFileTest, UnknownSelectionWritesAllPagesUnderOneName) {
  settings_.tiffFrameLoading = 7;
  EXPECT_TRUE(Convert(WriteThreePages()));
  EXPECT_EQ(FileNames(out_), Names{"name.jpg"});
  EXPECT_EQ(OutputWidth("name.jpg"), 50);
}

TEST_F(ConvertFileTest, SinglePageHasNoNumberAndMaskWithoutExtensionGetsItAtLMinusE) {
  testing::WriteTiff(dir_.File("single.tif"), testing::MakeRgb(16, 8, 1, 2, 3));
  EXPECT_TRUE(Convert(dir_.File("single.tif")));
  EXPECT_EQ(FileNames(out_), Names{"single.jpg"});

  settings_.filenameMask = "a_2021";
  EXPECT_TRUE(Convert(WriteThreePages()));
  EXPECT_EQ(FileNames(out_), (Names{"a_[1]2021", "a_[2]2021", "a_[3]2021", "single.jpg"}));
}

TEST_F(ConvertFileTest, NonAsciiPathConvertsEveryPage) {
  std::filesystem::create_directory(dir_.File("Bücher"));
  EXPECT_TRUE(Convert(WriteThreePages("Bücher/scan ü.tif")));
  EXPECT_EQ(FileNames(out_), (Names{"scan ü[1].jpg", "scan ü[2].jpg", "scan ü[3].jpg"}));
}

TEST_F(ConvertFileTest, ReplacesAnExistingFileAndKeepsItWhenTheSaveFails) {
  testing::WriteTiff(dir_.File("photo.tif"), testing::MakeRgb(16, 8, 1, 2, 3));
  testing::WriteBytes(out_ + "photo.jpg", "older file");
  EXPECT_TRUE(Convert(dir_.File("photo.tif")));
  EXPECT_EQ(OutputWidth("photo.jpg"), 16);

  // JPEG cannot hold 48 bits: the save fails, the older file stays and nothing else appears.
  testing::WriteBytes(out_ + "photo.jpg", "older file");
  settings_.jpgBpp = 48;
  EXPECT_FALSE(Convert(dir_.File("photo.tif")));
  EXPECT_EQ(testing::ReadBytes(out_ + "photo.jpg"), "older file");
  EXPECT_EQ(FileNames(out_), Names{"photo.jpg"});
}

TEST_F(ConvertFileTest, UnwritableOutputFails) {
  testing::WriteTiff(dir_.File("photo.tif"), testing::MakeRgb(16, 8, 1, 2, 3));
  // A folder below a regular file cannot be written even by root.
  testing::WriteBytes(dir_.File("plain"), "x");
  state_ = testing::JpegRun(settings_, dir_.File("plain") + "/", dir_.File("photo.tif"));
  EXPECT_FALSE(ConvertFile(settings_, state_, context_));

  // The output name is taken by a folder: the rename fails and the temporary file goes.
  std::filesystem::create_directory(out_ + "photo.jpg");
  EXPECT_FALSE(Convert(dir_.File("photo.tif")));
  EXPECT_EQ(FileNames(out_), Names{"photo.jpg"});
  EXPECT_TRUE(std::filesystem::is_empty(out_ + "photo.jpg"));
}

// A temporary written in one file system (the output folder) and named in another (a mount
// inside the output tree) still arrives whole, and no temporary stays behind on either side.
TEST(CommitTemporary, CrossesFileSystems) {
  TempDir dir;
  TempDir shm("/dev/shm");
  struct stat a {
  }, b{};
  if (stat(dir.Path().c_str(), &a) != 0 || stat(shm.Path().c_str(), &b) != 0 ||
      a.st_dev == b.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  const std::string temporary = shm.File(".pictorix-1-1.tmp");
  testing::WriteBytes(temporary, "jpeg bytes");
  testing::WriteBytes(dir.File("photo.jpg"), "older file");
  EXPECT_TRUE(CommitTemporary(temporary, dir.File("photo.jpg")));
  EXPECT_EQ(testing::ReadBytes(dir.File("photo.jpg")), "jpeg bytes");
  EXPECT_EQ(FileNames(dir.Path()), Names{"photo.jpg"});
  EXPECT_TRUE(FileNames(shm.Path()).empty());
}

// In a folder several users write to, a temporary may belong to another user's conversion that
// still runs: asked whether that process lives, the system answers "not permitted", and the file
// stays. Only the temporaries of processes that are gone are removed.
TEST(RemoveStaleTemporaries, RemovesOnlyThoseOfProcessesThatAreGone) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  // Another user's running process: this one, seen from a child that gives up root; else init.
  const pid_t foreign = getuid() == 0 ? getpid() : 1;
  const auto temporaryOf = [](pid_t owner) {
    return ".pictorix-" + std::to_string(owner) + "-3.tmp";
  };
  for (const std::string& name : {temporaryOf(gone), temporaryOf(foreign), std::string("a.jpg")}) {
    testing::WriteBytes(dir.File(name), "partial");
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    if (kill(foreign, 0) == 0 || errno != EPERM) _exit(77);
    _exit(RemoveStaleTemporaries(dir.Path()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no running process of another user at hand";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(FileNames(dir.Path()), (Names{temporaryOf(foreign), "a.jpg"}));
}

TEST_F(ConvertFileTest, AMaskThatLeavesTheOutputFolderWritesNothingThere) {
  testing::WriteTiff(dir_.File("photo.tif"), testing::MakeRgb(16, 8, 1, 2, 3));
  testing::WriteBytes(dir_.File("victim.txt"), "precious");
  for (const char* mask : {"../victim.txt", "sub/../../victim.txt", ".pictorix-1-x.tmp"}) {
    SCOPED_TRACE(mask);
    settings_.filenameMask = mask;
    EXPECT_FALSE(Convert(dir_.File("photo.tif")));
    EXPECT_NE(state_.failureReason.find(std::string("\"") + mask + "\""), std::string::npos)
        << state_.failureReason;
    EXPECT_EQ(testing::ReadBytes(dir_.File("victim.txt")), "precious");
    EXPECT_TRUE(std::filesystem::is_empty(out_));
  }
}

TEST_F(ConvertFileTest, OutputFilesGetTheUsualPermissions) {
  testing::WriteTiff(dir_.File("photo.tif"), testing::MakeRgb(16, 8, 1, 2, 3));
  const mode_t mask = umask(022);
  EXPECT_TRUE(Convert(dir_.File("photo.tif")));
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat((out_ + "photo.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(ConvertFileTest, UnreadableInputFails) {
  testing::WriteBytes(dir_.File("fake.tif"), "not a tiff at all");
  EXPECT_FALSE(Convert(dir_.File("fake.tif")));
  EXPECT_FALSE(Convert(dir_.File("missing.tif")));
  EXPECT_TRUE(FileNames(out_).empty());
}

TEST_F(ConvertFileTest, APageThatCannotBeReadFailsTheFileAndTheOthersStay) {
  // No decoder reads 24-bit grey: the page fails with its number, the pages around it are
  // written, and the file does not count as converted.
  const std::string grey(16 * 8, '\x80');
  testing::RawTiffPage good{16, 8, 1, grey, {}};
  testing::RawTiffPage unreadable{16, 8, 1, grey + grey + grey, {}, 24};
  testing::WriteBytes(dir_.File("gap.tif"), testing::BuildRawTiff({good, unreadable, good}));
  EXPECT_FALSE(Convert(dir_.File("gap.tif")));
  EXPECT_EQ(state_.failureReason, "cannot decode 24-bit samples on page 2");
  EXPECT_EQ(FileNames(out_), (Names{"gap[1].jpg", "gap[3].jpg"}));
}

TEST_F(ConvertFileTest, AutomaticDepthFromTheSourcePage) {
  struct Case {
    const char* name;
    Bitmap image;
    int expectedBpp;
  };
  Case cases[] = {
      {"bilevel", testing::MakeBilevel(16, 8), 8},
      {"rgba", testing::MakeRgba(16, 8, 10, 20, 30, 40), 24},
      {"rgb", testing::MakeRgb(16, 8, 10, 20, 30), 24},
  };
  for (Case& c : cases) {
    testing::WriteTiff(dir_.File(std::string(c.name) + ".tif"), c.image);
    EXPECT_TRUE(Convert(dir_.File(std::string(c.name) + ".tif"))) << c.name;
    EXPECT_EQ(BppOf(LoadImage(out_ + c.name + ".jpg")), c.expectedBpp) << c.name;
    EXPECT_EQ(state_.outputDepth, c.expectedBpp) << c.name;
  }

  // The choice is made on the page as loaded: a colour page made grey is still written in colour.
  settings_.doImageGreyscale = 1;
  EXPECT_TRUE(Convert(dir_.File("rgb.tif")));
  EXPECT_EQ(BppOf(LoadImage(out_ + "rgb.jpg")), 24);

  // A fixed depth the output cannot take makes the file fail.
  settings_.jpgBpp = 12;
  EXPECT_FALSE(Convert(dir_.File("rgb.tif")));
}

TEST_F(ConvertFileTest, SixteenBitGreyIsStretchedToEightBits) {
  testing::WriteTiff(dir_.File("deep.tif"), testing::MakeGrey16Ramp(64, 8, 0, 3000));
  settings_.doImageGreyscale = 1;
  EXPECT_TRUE(Convert(dir_.File("deep.tif")));
  Bitmap output = LoadImage(out_ + "deep.jpg");
  ASSERT_TRUE(output);
  // Deeper than 8 bits as loaded, so written with 24 bits, grey on all three channels.
  EXPECT_EQ(BppOf(output), 24);
  const testing::Rgb right = PixelAt(output, 63, 4);
  EXPECT_EQ(right.red, right.blue);
  // The page's own range fills the 8-bit range (dropping the low byte would give 0 to 11).
  EXPECT_LE(PixelAt(output, 0, 4).red, 8);
  EXPECT_GE(right.red, 247);
}

TEST_F(ConvertFileTest, StagesRunInOrderOnEveryPage) {
  settings_.doImageRotation = 1;
  settings_.imageRotation = 90;
  settings_.doImageResize = 1;
  settings_.imageWidth = 200;
  settings_.imageWidthUnit = 1;  // percent
  settings_.imageHeight = 100;
  settings_.imageHeightUnit = 1;
  settings_.keepAspectRatio = 0;
  settings_.doImageThreshold = 1;
  settings_.imageThreshold = 128;
  settings_.filenameMask = "%filename%_%width%x%height%_%bpp%.%ext%";
  EXPECT_TRUE(Convert(WriteThreePages()));
  // Rotated to 20 x 30..50, then twice as wide; the depth follows the 24-bit source pages.
  EXPECT_EQ(FileNames(out_),
            (Names{"name_40x30_24[1].jpg", "name_40x40_24[2].jpg", "name_40x50_24[3].jpg"}));
  Bitmap first = LoadImage(out_ + "name_40x30_24[1].jpg");
  EXPECT_EQ(WidthOf(first), 40);
  EXPECT_EQ(HeightOf(first), 30);
}

// Old-style JPEG pages: a hand-made TIFF whose strips hold a JPEG stream.
class OldStyleJpegTest : public ConvertFileTest {
 protected:
  static std::string GreyJpeg(int width, int height, uint8_t value) {
    return testing::EncodeJpeg(testing::MakeGrey(width, height, value));
  }
  int CentreGrey(const std::string& name) {
    Bitmap image = LoadImage(out_ + name);
    return image ? PixelAt(image, WidthOf(image) / 2, HeightOf(image) / 2).red : -1;
  }
};

TEST_F(OldStyleJpegTest, PageNamingItsStreamIsDecodedFromIt) {
  // The directory says 16 x 16, the stream holds 40 x 24: only the stream gives 40 x 24.
  const std::string stream = GreyJpeg(40, 24, 200);
  testing::WriteBytes(dir_.File("own.tif"), testing::BuildRawTiff({{16, 16, 6, stream, stream}}));
  EXPECT_TRUE(Convert(dir_.File("own.tif")));
  EXPECT_EQ(OutputWidth("own.jpg"), 40);
  EXPECT_NEAR(CentreGrey("own.jpg"), 200, 3);
}

TEST_F(OldStyleJpegTest, UndecodablePageFallsBackToTheFirstStreamOfTheFile) {
  const std::string stream = GreyJpeg(40, 24, 60);
  testing::WriteBytes(dir_.File("first.tif"),
                      testing::BuildRawTiff({{16, 16, 6, stream, std::nullopt}}));
  EXPECT_TRUE(Convert(dir_.File("first.tif")));
  EXPECT_EQ(OutputWidth("first.jpg"), 40);
  EXPECT_NEAR(CentreGrey("first.jpg"), 60, 3);
}

TEST_F(OldStyleJpegTest, FileWithoutAnyJpegStreamFails) {
  testing::WriteBytes(dir_.File("junk.tif"),
                      testing::BuildRawTiff({{40, 24, 6, std::string(600, '\x11'), {}}}));
  EXPECT_FALSE(Convert(dir_.File("junk.tif")));
  EXPECT_TRUE(FileNames(out_).empty());
}

TEST_F(OldStyleJpegTest, PageDecodedFromItsStripsKeepsThatPicture) {
  // No stream named by the directory, but strips that libtiff decodes: each page keeps its own
  // picture, not the file's first stream.
  const std::string a = GreyJpeg(40, 24, 50);
  const std::string b = GreyJpeg(40, 24, 200);
  testing::WriteBytes(
      dir_.File("strips.tif"),
      testing::BuildRawTiff({{40, 24, 6, a, std::nullopt}, {40, 24, 6, b, std::nullopt}}));
  EXPECT_TRUE(Convert(dir_.File("strips.tif")));
  EXPECT_NEAR(CentreGrey("strips[1].jpg"), 50, 3);
  EXPECT_NEAR(CentreGrey("strips[2].jpg"), 200, 3);
}

TEST_F(OldStyleJpegTest, EveryPageFromItsOwnStream) {
  const std::string a = GreyJpeg(40, 24, 50);
  const std::string b = GreyJpeg(40, 24, 128);
  const std::string c = GreyJpeg(40, 24, 200);
  // The last page has no Compression tag: it is taken as compressed like the page before.
  testing::WriteBytes(dir_.File("three.tif"),
                      testing::BuildRawTiff({{40, 24, 6, a, a},
                                             {40, 24, 6, std::string(10, '\0'), b},
                                             {40, 24, std::nullopt, std::string(10, '\0'), c}}));
  EXPECT_TRUE(Convert(dir_.File("three.tif")));
  EXPECT_NEAR(CentreGrey("three[1].jpg"), 50, 3);
  EXPECT_NEAR(CentreGrey("three[2].jpg"), 128, 3);
  EXPECT_NEAR(CentreGrey("three[3].jpg"), 200, 3);
}

}  // namespace
}  // namespace pictorix
