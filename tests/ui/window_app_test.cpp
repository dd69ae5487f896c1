#include "app/window_app.h"

#include <cstdio>
#include <cstdlib>

#include "settings/config_file.h"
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

}  // namespace
}  // namespace pictorix
