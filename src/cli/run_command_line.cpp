#include "cli/run_command_line.h"

#include "cli/console_run.h"
#include "cli/help_text.h"
#include "cli/options.h"
#include "i18n/text_format.h"
#include "settings/printable_text.h"

namespace pictorix {

CommandLineOutcome RunCommandLine(const std::vector<std::string>& parameters,
                                  const std::string& programName, const std::string& currentFolder,
                                  Settings& settings, RunState& state, Console& console) {
  if (parameters.empty()) return {true, kExitSuccess};

  SetDefaults(settings, /*forCommandLine=*/true);
  const std::string title = TitleWithVersion(ProductTitle, ProgramVersion);

  // One-shot commands count only in the first position.
  switch (FindFirstOnlyCommand(OptionName(parameters.front()))) {
    case FirstOnlyCommand::Uninstall:
      return {false, kExitSuccess, OneShotCommand::Uninstall, {}};
    case FirstOnlyCommand::Screenshots:
      state.modeText.assign(1, 'T');  // keeps the window from its update check
      return {false, kExitSuccess, OneShotCommand::Screenshots,
              parameters.size() > 1 ? OptionValue(parameters[1]) : std::string()};
    case FirstOnlyCommand::Version:
      console.SetTitle(title);
      console.PrintLine(VersionText(ProgramVersion));
      return {false, kExitSuccess};
    case FirstOnlyCommand::Help:
      console.SetTitle(title);
      for (const std::string& line : HelpLines(programName)) console.PrintLine(line);
      return {false, kExitSuccess};
    case FirstOnlyCommand::None:
      break;
  }

  CommandLineOptions options;
  ReadOptions(parameters, settings, options);
  // Nothing the user typed is dropped without a word; the output lines stay as they are. A
  // parameter that is no option names a path the window opens, so only a console run drops it.
  for (const std::string& parameter : options.ignored) {
    if (parameter.starts_with('-')) {
      console.PrintErrorLine("Warning: unknown option ignored: " + PrintableText(parameter));
    } else if (options.consoleMode) {
      console.PrintErrorLine("Warning: parameter ignored: " + PrintableText(parameter));
    }
  }
  if (!options.error.empty()) {
    console.SetTitle(title);
    console.PrintLine("Error: " + options.error);
    if (!options.errorDetail.empty()) console.PrintErrorLine(options.errorDetail);
    if (options.pause) console.WaitForKey();
    return {false, kExitInvalid};
  }
  if (!options.consoleMode) return {true, kExitSuccess};

  // A report on standard output has it to itself: every printed line goes to standard error.
  ErrorLinesConsole aside(console);
  Console& lines = options.report == "-" ? aside : console;
  lines.SetTitle(title);
  if (!options.quiet) {
    for (const std::string& line : BannerLines()) lines.PrintLine(line);
  }
  const int exitCode = ConsoleRun(options, settings, state, lines, currentFolder);
  // The prompt only where the program really waits: in a script it would be a lie.
  if (options.pause && lines.CanWaitForKey()) {
    lines.PrintLine("Press any key to exit.");
    lines.WaitForKey();
  }
  return {false, exitCode};
}

}  // namespace pictorix
