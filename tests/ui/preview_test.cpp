#include <FreeImage.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "batch/child_processes.h"
#include "engine/image_library.h"
#include "ui/main/preview_window.h"
#include "window_fixture.h"

namespace pictorix {
namespace {

using testing::WindowTest;

// The preview's own fixture: a page of four coloured quarters, so that a picture that comes
// back turned, mirrored or shifted shows; the second page is one flat colour.
constexpr int kWidth = 120;
constexpr int kHeight = 80;
const QColor kQuarters[] = {{200, 40, 40}, {40, 160, 60}, {50, 70, 210}, {230, 210, 60}};

bool WriteQuarteredTiff(const std::string& path) {
  FIMULTIBITMAP* file = FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), TRUE, FALSE, TRUE, 0);
  if (file == nullptr) return false;
  FIBITMAP* page = FreeImage_Allocate(kWidth, kHeight, 24);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // FreeImage rows run bottom up: quarter 0 is the top left one.
      const QColor& c = kQuarters[(x >= kWidth / 2 ? 1 : 0) + (y < kHeight / 2 ? 2 : 0)];
      RGBQUAD p{static_cast<BYTE>(c.blue()), static_cast<BYTE>(c.green()),
                static_cast<BYTE>(c.red()), 0};
      FreeImage_SetPixelColor(page, x, y, &p);
    }
  }
  FreeImage_AppendPage(file, page);
  FreeImage_Unload(page);
  RGBQUAD grey{128, 128, 128, 0};
  FIBITMAP* second = FreeImage_AllocateEx(60, 40, 24, &grey);
  FreeImage_AppendPage(file, second);
  FreeImage_Unload(second);
  return FreeImage_CloseMultiBitmap(file, 0) != FALSE;
}

int Distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

class PreviewTest : public WindowTest {
 protected:
  PreviewTest() {
    InitialiseImageLibraries();
    PreviewWindow::helperProgram = PICTORIX_BINARY;
    settings.jpgQuality = 100;
    std::filesystem::create_directories(dir.File("out"));
  }
  ~PreviewTest() override {
    unsetenv("PICTORIX_TEST_HELPER_SLEEP");
    unsetenv("PICTORIX_TEST_HELPER_ABORT");
  }

  // The window with these files in its list and "out" as the output folder.
  MainWindow& OpenWith(const std::vector<std::string>& files) {
    MainWindow& w = Open();
    for (const std::string& file : files) AddInputFile({inputs, state, settings, &w}, file);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.FileList()->topLevelItemCount() == static_cast<int>(files.size()); }));
    w.ShowOutputFolders({{dir.File("out/")}, 0});
    return w;
  }

  std::string Quartered(const std::string& name) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteQuarteredTiff(path));
    return path;
  }

  // Opens the preview as the menu does and waits for what it shows.
  PreviewWindow& ShowPreview(MainWindow& w) {
    w.RunCommand(Command::Preview);
    PreviewWindow* preview = w.findChild<PreviewWindow*>();
    EXPECT_NE(preview, nullptr);
    WaitForPreview(*preview);
    return *preview;
  }

  static void WaitForPreview(PreviewWindow& preview) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !preview.Making(); }, 60000));
  }
};

TEST_F(PreviewTest, WithNothingSetBothSidesAreTheSamePicture) {
  MainWindow& w = OpenWith({Quartered("plain.tif")});
  PreviewWindow& preview = ShowPreview(w);
  const QImage& original = preview.OriginalImage();
  const QImage& result = preview.ResultImage();
  ASSERT_EQ(original.size(), QSize(kWidth, kHeight)) << preview.StatusText();
  ASSERT_EQ(result.size(), original.size());
  // Each quarter's middle is its colour on both sides; the encoder only blurs the seams.
  const QPoint middles[] = {{30, 20}, {90, 20}, {30, 60}, {90, 60}};
  for (int q = 0; q < 4; ++q) {
    EXPECT_LE(Distance(original.pixel(middles[q]), kQuarters[q].rgb()), 0) << q;
    EXPECT_LE(Distance(result.pixel(middles[q]), kQuarters[q].rgb()), 6) << q;
  }
  EXPECT_TRUE(preview.ResultText().startsWith("Result: 120 x 80 pixels, 24 bits, about "))
      << preview.ResultText();
  EXPECT_EQ(preview.OutputPathText(),
            "Output file: " + QString::fromStdString(dir.File("out/")) + "plain[1].jpg");
  // Two pages: the chooser offers both, and the second shows its own picture.
  EXPECT_TRUE(preview.PageBox()->isEnabled());
  EXPECT_EQ(preview.PageBox()->maximum(), 2);
  preview.PageBox()->setValue(2);
  WaitForPreview(preview);
  EXPECT_EQ(preview.OriginalImage().size(), QSize(60, 40));
  EXPECT_EQ(preview.OutputPathText().right(12), "plain[2].jpg");
}

TEST_F(PreviewTest, FrameAndTextWatermarkShowOnTheResultOnly) {
  settings.doFrame = 1;
  settings.solidLeft = settings.solidRight = settings.solidTop = settings.solidBottom = 6;
  settings.solidLeftColor = settings.solidRightColor = settings.solidTopColor =
      settings.solidBottomColor = "FF00FF";
  settings.solidOpacity = 255;
  settings.doWatermark = 1;
  settings.text = "WM";
  settings.fontSize = 24;
  settings.fontColor = "000000";
  settings.textOpacity = 255;
  settings.backOpacity = 0;
  settings.textPosition = 4;  // the middle
  MainWindow& w = OpenWith({Quartered("framed.tif")});
  PreviewWindow& preview = ShowPreview(w);
  const QImage& original = preview.OriginalImage();
  const QImage& result = preview.ResultImage();
  ASSERT_EQ(result.size(), QSize(kWidth, kHeight)) << preview.StatusText();
  const QRgb frame = qRgb(255, 0, 255);
  for (const QPoint edge : {QPoint(0, 0), QPoint(60, 2), QPoint(kWidth - 1, 40),
                            QPoint(30, kHeight - 1), QPoint(2, 70)}) {
    EXPECT_LE(Distance(result.pixel(edge), frame), 12) << edge.x() << "," << edge.y();
    EXPECT_GT(Distance(original.pixel(edge), frame), 100) << edge.x() << "," << edge.y();
  }
  // The black text darkens the middle, where the original shows only its four colours.
  int darkened = 0;
  for (int y = 30; y < 50; ++y) {
    for (int x = 40; x < 80; ++x) {
      if (qGray(result.pixel(x, y)) < 40 && qGray(original.pixel(x, y)) > 60) ++darkened;
    }
  }
  EXPECT_GT(darkened, 20);
  // Far from the frame and the text, both sides agree.
  EXPECT_LE(Distance(result.pixel(15, 15), original.pixel(15, 15)), 6);
}

TEST_F(PreviewTest, ADamagedFileShowsItsReasonAndConfirmedSettingsRedraw) {
  const std::string broken = dir.File("broken.tif");
  std::ofstream(broken) << "II*\0 this is no picture";
  // A decoder that crashes on this file takes its helper down, not the window.
  setenv("PICTORIX_TEST_HELPER_ABORT", "crash.tif", 1);
  MainWindow& w = OpenWith({broken, Quartered("crash.tif"), Quartered("good.tif")});
  w.FileList()->setCurrentItem(w.FileList()->topLevelItem(0));
  PreviewWindow& preview = ShowPreview(w);
  EXPECT_EQ(preview.StatusText(),
            "No preview of " + QString::fromStdString(broken) + ": not a readable TIFF file");
  EXPECT_TRUE(preview.ResultImage().isNull());
  EXPECT_FALSE(preview.PageBox()->isEnabled());
  w.FileList()->setCurrentItem(w.FileList()->topLevelItem(1));
  WaitForPreview(preview);
  EXPECT_TRUE(preview.StatusText().endsWith("crash.tif: helper crashed with signal 6 (Aborted)"))
      << preview.StatusText();
  EXPECT_TRUE(preview.isVisible());

  // The preview follows the list, and what the preferences confirm reaches it.
  w.FileList()->setCurrentItem(w.FileList()->topLevelItem(2));
  WaitForPreview(preview);
  EXPECT_EQ(preview.ResultImage().size(), QSize(kWidth, kHeight)) << preview.StatusText();
  settings.doImageResize = 1;
  settings.imageWidth = 50;
  settings.imageWidthUnit = settings.imageHeightUnit = 1;  // percent
  settings.imageHeight = 50;
  emit w.SettingsConfirmed();
  WaitForPreview(preview);
  EXPECT_EQ(preview.ResultImage().size(), QSize(60, 40));
  EXPECT_EQ(preview.OriginalImage().size(), QSize(kWidth, kHeight));
}

TEST_F(PreviewTest, ANewSelectionCancelsAnUnfinishedPreview) {
  // The helper stops answering once this file's page is converted, as in an endless decoder.
  setenv("PICTORIX_TEST_HELPER_SLEEP", "slow.tif", 1);
  MainWindow& w = OpenWith({Quartered("slow.tif"), Quartered("quick.tif")});
  w.FileList()->setCurrentItem(w.FileList()->topLevelItem(0));
  w.RunCommand(Command::Preview);
  PreviewWindow* preview = w.findChild<PreviewWindow*>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([] { return !testing::ChildProcesses().empty(); }, 60000));
  const std::vector<pid_t> slowHelpers = testing::ChildProcesses();
  EXPECT_TRUE(preview->Making());
  QSignalSpy shown(preview, &PreviewWindow::PreviewShown);

  w.FileList()->setCurrentItem(w.FileList()->topLevelItem(1));
  // The stuck helper is gone at once, not left to hang beside the window.
  for (const pid_t pid : testing::ChildProcesses()) {
    EXPECT_EQ(std::count(slowHelpers.begin(), slowHelpers.end(), pid), 0) << pid;
  }
  WaitForPreview(*preview);
  EXPECT_EQ(preview->InputPath(), dir.File("quick.tif"));
  EXPECT_EQ(preview->ResultImage().size(), QSize(kWidth, kHeight)) << preview->StatusText();
  EXPECT_EQ(shown.count(), 1);
}

}  // namespace
}  // namespace pictorix
