// The console conversion run: validates what the options gave, imports, converts, reports.
#pragma once

#include <string>

#include "cli/options.h"
#include "engine/run_state.h"
#include "platform/console.h"
#include "settings/settings.h"

namespace pictorix {

// Process exit codes of a console run, so scripts can tell the outcomes apart.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitInvalid = 1;     // option or validation error, bad input, no files
inline constexpr int kExitSomeFailed = 2;  // at least one file could not be converted

// True for an extension the product offers, letter case included.
bool IsOfferedOutput(const std::string& extension);
// True for 0 (automatic) or one of the extension's listed depths.
bool CheckDepth(const std::string& extension, int depth);

// Runs one console conversion and returns the exit code. Relative paths are taken relative to
// `currentFolder` (ending in "/"; empty when the process has none).
int ConsoleRun(const CommandLineOptions& options, Settings& settings, RunState& state,
               Console& console, const std::string& currentFolder);

}  // namespace pictorix
