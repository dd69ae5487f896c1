// Window mode: start-up from the data folder and config.ini to the main window's event loop,
// and the shutdown that keeps the geometry and writes config.ini.
#pragma once

#include <string>
#include <vector>

#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

class InstanceLock;
class MainWindow;

// True when Qt can open a window here: a platform is chosen or an X11 or Wayland display is
// set. Without one, Qt would abort.
bool HasWindowPlatform();

// The line printed instead of a window when there is no graphical session.
std::string NoDisplayMessage(const std::string& programName);

// Runs the window until it is closed; `openPaths` (files and folders named on the command line,
// absolute) are added to the list as if dropped, and so are those of later starts, which hand
// them over at `handoverSocket`. `lock` is released as soon as the closed window's settings are
// written. Returns the exit status.
int RunWindowMode(int argc, char** argv, const std::string& programFolder,
                  const std::vector<std::string>& openPaths, InstanceLock& lock,
                  const std::string& handoverSocket);

// The same inside an application that already runs: config.ini, the window, its event loop and
// the shutdown that releases `lock`. Without a socket path no later start is heard.
int RunMainWindow(const std::string& programFolder, const std::vector<std::string>& openPaths,
                  InstanceLock& lock, const std::string& handoverSocket = {});

// "-U": the uninstall prompt, alone. Returns the exit status.
int RunUninstallMode(int argc, char** argv);

// "-T": screenshots of the main window into `folderArgument` (empty: the program's folder;
// relative: from `currentFolder`). A folder that does not exist opens nothing and writes
// nothing. `settings` and `state` come as the command line prepared them; config.ini is neither
// read nor written.
int RunScreenshotMode(int argc, char** argv, const std::string& programFolder,
                      const std::string& currentFolder, const std::string& folderArgument,
                      Settings& settings, RunState& state);

// Shutdown: keeps the geometry as the window's state says, drops the recent output folders when
// they are not to be remembered, and writes config.ini.
bool ShutDownWindow(const MainWindow& window, Settings& settings);

}  // namespace pictorix
