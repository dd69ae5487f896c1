#include "app/window_app.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "settings/config_file.h"
#include "ui/main/screenshot_mode.h"
#include "window_fixture.h"

namespace pictorix {
namespace {

using testing::WindowTest;

Settings Reload(const std::string& path) {
  Settings stored;
  stored.configPath = path;
  LoadSettings(stored);
  return stored;
}

TEST_F(WindowTest, ShutdownKeepsTheGeometryAsTheWindowStateSays) {
  settings.width = 700;
  settings.height = 500;
  settings.recentOutFolders = "/out/\t/other/";
  settings.outFoldersHistory = 1;
  MainWindow& w = Open();
  w.resize(640, 480);
  w.move(30, 40);
  ASSERT_TRUE(ShutDownWindow(w, settings));
  Settings stored = Reload(settings.configPath);
  EXPECT_EQ(stored.width, 640);
  EXPECT_EQ(stored.height, 480);
  EXPECT_EQ(stored.x, 30);
  EXPECT_EQ(stored.y, 40);
  EXPECT_EQ(stored.isMaximized, 0);
  EXPECT_EQ(stored.recentOutFolders, "/out/\t/other/");

  // Minimised: nothing is stored, the last normal geometry survives.
  w.resize(900, 700);
  w.showMinimized();
  settings.outFoldersHistory = 0;
  ASSERT_TRUE(ShutDownWindow(w, settings));
  stored = Reload(settings.configPath);
  EXPECT_EQ(stored.width, 640);
  EXPECT_EQ(stored.recentOutFolders, "");

  w.showMaximized();
  ASSERT_TRUE(ShutDownWindow(w, settings));
  stored = Reload(settings.configPath);
  EXPECT_EQ(stored.isMaximized, 1);
  EXPECT_EQ(stored.width, 640);
}

TEST(WindowStart, WithoutADisplayItSaysSoInOneLineAndFails) {
  const testing::TempDir dir;
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + dir.Path() + " " +
      PICTORIX_BINARY + " >" + dir.File("out") + " 2>" + dir.File("err");
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(testing::ReadBytes(dir.File("out")), "");
  const std::string err = testing::ReadBytes(dir.File("err"));
  EXPECT_NE(err.find("needs a graphical session"), std::string::npos) << err;
  EXPECT_NE(err.find("pictorix -h"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(ScreenshotMode, WritesExactlyTheTwoPicturesAndNoSettings) {
  const testing::TempDir dir;
  const std::string shots = dir.File("shots");
  std::filesystem::create_directory(shots);
  // The relative folder is taken from the current directory; "gone" does not exist.
  for (const char* folder : {"shots", "gone"}) {
    const std::string command = "cd " + dir.Path() +
                                " && env QT_QPA_PLATFORM=offscreen HOME=" + dir.Path() +
                                " XDG_CONFIG_HOME=" + dir.File("config") + " " + PICTORIX_BINARY +
                                " -T " + folder + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    written.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(written, std::vector<std::string>{"shots"});  // no config folder, no "gone"
  written.clear();
  for (const auto& entry : std::filesystem::directory_iterator(shots)) {
    written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"rastelin1.jpg", "rastelin1x.jpg"}));

  const QImage full(QString::fromStdString(shots + "/rastelin1.jpg"));
  const QImage thumbnail(QString::fromStdString(shots + "/rastelin1x.jpg"));
  ASSERT_FALSE(full.isNull());
  // At least the window's inner size of 510 x 330; the frame adds to it where there is one.
  EXPECT_GE(full.width(), 510);
  EXPECT_GE(full.height(), 330);
  EXPECT_EQ(thumbnail.size(), ThumbnailSize(full.size()));
}

}  // namespace
}  // namespace pictorix
