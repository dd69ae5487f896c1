#include "app/window_app.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "i18n/text_format.h"
#include "platform/instance_handover.h"
#include "platform/instance_lock.h"
#include "settings/config_file.h"
#include "support/local_http_server.h"
#include "ui/main/screenshot_mode.h"
#include "ui/main/window_commands.h"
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

// Sets an environment variable for the life of a test, and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Window mode as a start runs it, over a config.ini of `configText` in a data folder of its own.
// `whileOpen` gets the window once the event loop runs, and must close it.
class WindowModeTest : public ::testing::Test {
 protected:
  void Run(const std::string& configText, const std::function<void(MainWindow&)>& whileOpen,
           const std::string& handoverSocket = {}) {
    const std::string dataFolder = dir.File("config/Veltrano/rastelin/");
    std::filesystem::create_directories(dataFolder);
    testing::WriteBytes(dataFolder + "config.ini", configText);
    const ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    QTimer::singleShot(0, [&whileOpen] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget); window && window->isVisible()) {
          whileOpen(*window);
          return;
        }
      }
      ADD_FAILURE() << "no main window";
      QApplication::closeAllWindows();
    });
    EXPECT_EQ(RunMainWindow(dir.Path(), {}, lock, handoverSocket), 0);
  }

  // No question about a scheduled check comes up.
  static constexpr const char* kNeverAsk = "[General]\nUpdate Range = 5\n";

  testing::TempDir dir;
  InstanceLock lock{dir.File("window.lock")};
};

TEST_F(WindowModeTest, ClosingDuringAnUpdateCheckNeitherWaitsForItNorKeepsTheLock) {
  ASSERT_TRUE(lock.Held());
  const testing::LocalHttpServer silent{testing::LocalHttpServer::Silent{}};
  const ScopedEnv address("PICTORIX_UPDATE_URL", silent.Url());
  Run(kNeverAsk, [&silent](MainWindow& window) {
    // A check that would wait an hour for the server, closed once the server has the request.
    CheckForUpdatesCommand(window, std::chrono::hours(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.Requests().size() == 1; }, 10000));
    window.close();
  });
  // The next start finds the lock free at once...
  EXPECT_TRUE(InstanceLock(dir.File("window.lock")).Held());
  // ...and the check ended with the window, not at its limit, so nothing holds the process.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
}

TEST_F(WindowModeTest, AHugeSavedSizeOpensOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QRect inner;
  QRect frame;
  Run(std::string(kNeverAsk) + "[Window]\nWidth = 1000000000\nHeight = 1000000000\nX = 40\n",
      [&](MainWindow& window) {
        inner = window.geometry();
        frame = window.frameGeometry();
        window.close();
      });
  // The inner size is the screen's at most; the frame around it starts at the screen's corner.
  EXPECT_LE(inner.width(), screen.width());
  EXPECT_LE(inner.height(), screen.height());
  EXPECT_GE(inner.width(), 510);
  EXPECT_EQ(frame.topLeft(), screen.topLeft());
}

// A second start while the window runs, as a file manager's "Open with" makes it: this test
// process is the running window, the built program the second start.
TEST_F(WindowModeTest, ASecondStartHandsItsFilesToTheRunningWindow) {
  const std::string runtime = dir.File("runtime");
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(dir.File("scans/deeper"));
  for (const char* name : {"one.tif", "scans/page10.tif", "scans/deeper/z.tif"}) {
    testing::WriteBytes(dir.File(name), "not really a TIFF");
  }
  const ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime);
  const std::string title = TitleWithVersion(ProductTitle, ProgramVersion);
  // The single-instance lock a start takes, held by the running window.
  const InstanceLock held(InstanceLockPath(dir.Path(), title));
  ASSERT_TRUE(held.Held());

  QProcess start;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.File("other-config")));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  start.setProcessEnvironment(environment);
  start.setWorkingDirectory(QString::fromStdString(dir.Path()));
  // Whatever happens, no start outlives the test.
  const auto stop = [&start] {
    if (start.state() != QProcess::NotRunning) {
      start.kill();
      start.waitForFinished();
    }
  };
  const auto runStart = [&](const QStringList& arguments) {
    start.start(PICTORIX_BINARY, arguments);
    EXPECT_TRUE(start.waitForStarted());
    // The window keeps answering while the start runs: the event loop turns here.
    const bool ended =
        QTest::qWaitFor([&] { return start.state() == QProcess::NotRunning; }, 20000);
    stop();
    EXPECT_TRUE(ended);
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.exitCode(), 0);
  };

  std::vector<std::string> rows;
  bool raised = false;
  Run(
      kNeverAsk,
      [&](MainWindow& window) {
        // A relative path is taken from the start's folder; a missing one is left out.
        runStart({"one.tif", QString::fromStdString(dir.File("scans")), "missing.tif"});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window.RowPaths().size() == 3 && !window.busy && !window.OpeningPaths(); },
            10000));
        rows = window.RowPaths();
        // Without files a start only brings the window to the front.
        window.showMinimized();
        runStart({});
        raised = QTest::qWaitFor([&] { return !window.isMinimized(); }, 10000);
        EXPECT_EQ(window.RowPaths(), rows);
        window.close();
      },
      HandoverSocketPath(dir.Path(), title));
  stop();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], dir.File("one.tif"));
  EXPECT_EQ(std::set<std::string>(rows.begin() + 1, rows.end()),
            (std::set<std::string>{dir.File("scans/page10.tif"), dir.File("scans/deeper/z.tif")}));
  EXPECT_TRUE(raised);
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
