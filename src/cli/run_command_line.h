// The command-line front end: one-shot commands, option errors and console runs.
#pragma once

#include <string>
#include <vector>

#include "engine/run_state.h"
#include "platform/console.h"
#include "settings/settings.h"

namespace pictorix {

// The one-shot commands that need a window; the caller runs them, as the console has none.
enum class OneShotCommand { None, Uninstall, Screenshots };

struct CommandLineOutcome {
  bool startWindow = false;  // no parameters, or options without an input
  int exitCode = 0;          // when the command line ended the process's work
  OneShotCommand oneShot = OneShotCommand::None;
  std::string oneShotArgument{};  // "-T": the folder named by the second parameter
};

// `parameters` excludes the program itself; `programName` is its file name without folder and
// extension; relative paths are taken against `currentFolder` (ending in "/").
CommandLineOutcome RunCommandLine(const std::vector<std::string>& parameters,
                                  const std::string& programName, const std::string& currentFolder,
                                  Settings& settings, RunState& state, Console& console);

}  // namespace pictorix
