#include "app/window_app.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/run_state.h"
#include "i18n/language_table.h"
#include "input/input_set.h"
#include "platform/instance_lock.h"
#include "settings/config_file.h"
#include "ui/main/desktop.h"
#include "ui/main/handover_server.h"
#include "ui/main/icon_keys.h"
#include "ui/main/main_window.h"
#include "ui/main/screenshot_mode.h"
#include "ui/main/theme.h"
#include "ui/main/uninstall_prompt.h"

namespace pictorix {

namespace {

// How the desktop knows the program's windows: its desktop entry and icon.
void SetApplicationIdentity() {
  // The name of our desktop entry, so that desktops match the window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("example.veltrano.pictorix"));
  QApplication::setApplicationName(QStringLiteral("Pictorix"));
  QApplication::setWindowIcon(ApplicationIcon());
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// What every window of the program starts from: the texts, the pictures (built in, then the
// theme "UI Theme" names, which may rewrite it when the theme is gone) and the theme list.
struct WindowResources {
  LanguageTable language;
  IconSets icons;
  std::vector<std::string> folders;
  ThemeList themes;

  WindowResources(Settings& settings, const std::string& programFolder)
      : folders(ThemeFolders(programFolder)), themes(ListThemes(folders)) {
    language.LoadLanguage("");
    LoadBuiltInPictures(IconPixels(settings.uiSize), icons);
    LoadTheme(settings, themes, folders, {true, true, true}, icons);
  }
};

}  // namespace

bool HasWindowPlatform() {
  return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

std::string NoDisplayMessage(const std::string& programName) {
  return programName +
         ": the window needs a graphical session, and none was found (DISPLAY and "
         "WAYLAND_DISPLAY are not set). Run \"" +
         programName + " -h\" for the console options.";
}

int RunWindowMode(int argc, char** argv, const std::string& programFolder,
                  const std::vector<std::string>& openPaths, InstanceLock& lock,
                  const std::string& handoverSocket) {
  QApplication application(argc, argv);
  SetApplicationIdentity();
  return RunMainWindow(programFolder, openPaths, lock, handoverSocket);
}

int RunMainWindow(const std::string& programFolder, const std::vector<std::string>& openPaths,
                  InstanceLock& lock, const std::string& handoverSocket) {
  Settings settings;
  settings.configPath = DefaultConfigPath();
  LoadSettings(settings, PrimaryDesktop());

  WindowResources resources(settings, programFolder);

  RunState state;
  InputSet inputs;
  WindowContext context{settings,           state,           inputs,
                        resources.language, resources.icons, resources.themes,
                        resources.folders,  programFolder};
  MainWindow window(context);
  window.StartMainWindow();
  // Stops listening with the window, before the lock is released below.
  std::optional<HandoverServer> handover;
  if (!handoverSocket.empty()) handover.emplace(window, handoverSocket);
  if (!openPaths.empty()) {
    QTimer::singleShot(0, &window, [&window, &openPaths] { window.HandleDroppedFiles(openPaths); });
  }
  QApplication::exec();
  handover.reset();
  ShutDownWindow(window, settings);
  // The window is gone and its settings are on disk: a new start may open the next one while
  // this process winds down.
  lock.Release();
  return 0;
}

int RunUninstallMode(int argc, char** argv) {
  QApplication application(argc, argv);
  SetApplicationIdentity();
  LanguageTable language;
  language.LoadLanguage("");
  // The prompt read no settings, so it writes none: storing the command-line defaults would
  // replace the window's config.ini.
  RunUninstallPrompt(language);
  return 0;
}

int RunScreenshotMode(int argc, char** argv, const std::string& programFolder,
                      const std::string& currentFolder, const std::string& folderArgument,
                      Settings& settings, RunState& state) {
  std::string folder = folderArgument.empty()          ? programFolder
                       : folderArgument.front() == '/' ? folderArgument
                                                       : currentFolder + folderArgument;
  if (!folder.ends_with('/')) folder += '/';
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return 0;

  QApplication application(argc, argv);
  SetApplicationIdentity();
  WindowResources resources(settings, programFolder);
  InputSet inputs;
  WindowContext context{settings,           state,           inputs,
                        resources.language, resources.icons, resources.themes,
                        resources.folders,  programFolder,   true};
  TakeScreenshots(context, folder);
  return 0;
}

bool ShutDownWindow(const MainWindow& window, Settings& settings) {
  window.StoreGeometry(settings);
  if (settings.outFoldersHistory == 0) settings.recentOutFolders.clear();
  return SaveSettings(settings);
}

}  // namespace pictorix
