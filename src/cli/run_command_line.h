// The command-line front end: one-shot commands, option errors and console runs.
#pragma once

#include <string>
#include <vector>

#include "engine/run_state.h"
#include "platform/console.h"
#include "settings/settings.h"

namespace pictorix {

struct CommandLineOutcome {
  bool startWindow = false;  // no parameters, or options without an input
  int exitCode = 0;          // when the command line ended the process's work
};

// `parameters` excludes the program itself; `programName` is its file name without folder and
// extension; relative paths are taken against `currentFolder` (ending in "/").
CommandLineOutcome RunCommandLine(const std::vector<std::string>& parameters,
                                  const std::string& programName, const std::string& currentFolder,
                                  Settings& settings, RunState& state, Console& console);

}  // namespace pictorix
