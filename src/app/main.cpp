// Process entry: the console front end when the parameters ask for a console run, otherwise
// the window front end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/conversion_helper.h"
#include "batch/memory_tuning.h"
#include "cli/run_command_line.h"
#include "engine/image_library.h"
#include "i18n/text_format.h"
#include "platform/console.h"
#include "platform/draw_font.h"
#include "platform/instance_lock.h"
#include "settings/config_file.h"

namespace {

std::string ProgramName(const char* argv0) {
  return std::filesystem::path(argv0 != nullptr ? argv0 : "pictorix").stem().string();
}

std::string CurrentFolder() {
  std::error_code ec;
  std::string folder = std::filesystem::current_path(ec).string();
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

// The window front end is not part of this build yet; say so instead of pretending.
int StartWindow(pictorix::Console& console) {
  const std::string dataFolder = pictorix::DataFolder();
  pictorix::EnsureFolder(dataFolder);
  const std::string title =
      pictorix::TitleWithVersion(pictorix::ProductTitle, pictorix::ProgramVersion);
  pictorix::InstanceLock lock(pictorix::InstanceLockPath(dataFolder, title));
  if (!lock.Held()) return 0;  // another window is open: a second one ends quietly
  console.PrintLine(title +
                    ": the window front end is not available in this build; "
                    "run with -h for the console options.");
  return 0;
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

  const std::vector<std::string> parameters(argv + 1, argv + argc);
  pictorix::StdConsole console;
  pictorix::Settings settings;
  pictorix::RunState state;
  SeedForTests(state);
  const pictorix::CommandLineOutcome outcome = pictorix::RunCommandLine(
      parameters, ProgramName(argv[0]), CurrentFolder(), settings, state, console);
  if (outcome.startWindow) return StartWindow(console);
  return outcome.exitCode;
}
