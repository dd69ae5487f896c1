// Process entry: the console front end when the parameters ask for a console run, otherwise
// the window front end.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/window_app.h"
#include "batch/conversion_helper.h"
#include "batch/memory_tuning.h"
#include "cli/run_command_line.h"
#include "engine/image_library.h"
#include "i18n/text_format.h"
#include "platform/console.h"
#include "platform/draw_font.h"
#include "platform/instance_handover.h"
#include "platform/instance_lock.h"
#include "settings/config_file.h"

namespace {

std::string ProgramName(const char* argv0) {
  return std::filesystem::path(argv0 != nullptr ? argv0 : "pictorix").stem().string();
}

std::string ProgramFolder() {
  std::error_code ec;
  std::string folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

// Empty when the current folder was removed: relative paths then lead nowhere.
std::string CurrentFolder() {
  std::error_code ec;
  std::string folder = std::filesystem::current_path(ec).string();
  if (ec || folder.empty()) return {};
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

// Parameters that are not options but name existing files or folders (a file manager's "Open
// with"), made absolute: the window adds them to its list.
std::vector<std::string> PathsToOpen(const std::vector<std::string>& parameters,
                                     const std::string& currentFolder) {
  std::vector<std::string> paths;
  for (const std::string& parameter : parameters) {
    if (parameter.empty() || parameter.front() == '-') continue;
    const std::string path = parameter.front() == '/' ? parameter : currentFolder + parameter;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) paths.push_back(path);
  }
  return paths;
}

// One window runs per user. A second start hands its files and folders to that window (which
// adds them as a drop would and comes to the front) and ends. A window that is still starting
// is waited for until it listens, and one that is closing until it has gone: then this start
// opens the window itself.
int StartWindow(int argc, char** argv, const std::vector<std::string>& parameters) {
  if (!pictorix::HasWindowPlatform()) {
    std::fprintf(stderr, "%s\n", pictorix::NoDisplayMessage(ProgramName(argv[0])).c_str());
    return 1;
  }
  const std::string dataFolder = pictorix::DataFolder();
  pictorix::EnsureFolder(dataFolder);
  const std::string title =
      pictorix::TitleWithVersion(pictorix::ProductTitle, pictorix::ProgramVersion);
  const std::string lockPath = pictorix::InstanceLockPath(dataFolder, title);
  const std::string socketPath = pictorix::HandoverSocketPath(dataFolder, title);
  const std::vector<std::string> paths = PathsToOpen(parameters, CurrentFolder());
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::optional<pictorix::InstanceLock> lock;
  for (;;) {
    lock.emplace(lockPath);
    if (lock->Held()) {
      return pictorix::RunWindowMode(argc, argv, ProgramFolder(), paths, *lock, socketPath);
    }
    if (pictorix::HandOverToRunningWindow(socketPath, paths)) return 0;
    // A window that neither listens nor ends: this start ends quietly, as it always did.
    if (std::chrono::steady_clock::now() >= giveUp) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// For tests only: PICTORIX_TEST_RANDOM_SEED fixes the run's random source, so that two runs
// draw the same "%rnd%" numbers and random pages. Unset, the source is seeded unpredictably.
void SeedForTests(pictorix::RunState& state) {
  if (const char* seed = std::getenv("PICTORIX_TEST_RANDOM_SEED")) {
    state.random.seed(static_cast<std::mt19937::result_type>(std::strtoul(seed, nullptr, 10)));
  }
}

// A helper draws with what the console run draws with when it converts in place.
std::optional<pictorix::HelperContext> BuildHelperContext(const pictorix::Settings& settings) {
  std::optional<pictorix::DrawingResources> resources = pictorix::MakeDrawingResources(settings);
  if (!resources) return std::nullopt;
  return pictorix::HelperContext{resources->Context(), resources->watermarkFont};
}

}  // namespace

int main(int argc, char** argv) {
  pictorix::KeepBitmapMemoryForReuse();
  pictorix::InitialiseImageLibraries();
  // A conversion run starts the program again to convert its files; that mode ends here.
  if (pictorix::IsHelperInvocation(argc, argv)) {
    return pictorix::RunConversionHelper(argc, argv, BuildHelperContext);
  }

  // Whoever reads our output may stop early ("| head -1"); the conversion must not stop with it.
  // The console then stops printing, and the run ends with the status it would have had.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> parameters(argv + 1, argv + argc);
  pictorix::StdConsole console;
  pictorix::Settings settings;
  pictorix::RunState state;
  SeedForTests(state);
  const pictorix::CommandLineOutcome outcome = pictorix::RunCommandLine(
      parameters, ProgramName(argv[0]), CurrentFolder(), settings, state, console);
  if (outcome.startWindow) return StartWindow(argc, argv, parameters);
  if (outcome.oneShot != pictorix::OneShotCommand::None) {
    if (!pictorix::HasWindowPlatform()) {
      std::fprintf(stderr, "%s\n", pictorix::NoDisplayMessage(ProgramName(argv[0])).c_str());
      return 1;
    }
    if (outcome.oneShot == pictorix::OneShotCommand::Uninstall) {
      return pictorix::RunUninstallMode(argc, argv);
    }
    return pictorix::RunScreenshotMode(argc, argv, ProgramFolder(), CurrentFolder(),
                                       outcome.oneShotArgument, settings, state);
  }
  return outcome.exitCode;
}
