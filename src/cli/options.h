// Reading the program parameters: option names and values, every setting option, profiles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/helper_options.h"
#include "settings/settings.h"

namespace pictorix {

struct SettingDef;

// What the options say beyond the settings record.
struct CommandLineOptions {
  std::string input;            // raw "-i" value: a file, a folder or a list file
  std::string outputFolder;     // raw "-o" value
  std::string outputExtension;  // raw "-c" value
  bool consoleMode = false;     // an input option was named
  bool quiet = false;
  bool pause = false;
  bool debug = false;
  // "--report=FILE": the JSON Lines report, "-" for standard output; empty when none.
  std::string report;
  bool dryRun = false;      // "--dry-run": plan and name everything, convert nothing
  bool noProgress = false;  // "--no-progress": no live progress line on a terminal
  // "--jobs", "--file-timeout", "--memory-limit": how the run converts, not what it makes, so
  // they are not settings; values as given, checked by the console run.
  HelperOptions helpers;
  // "--shard": which share of the input list this run converts ("K/N", "auto", "auto/N"), as
  // given; empty for the whole list. Checked by the console run, which reads the scheduler's
  // environment for "auto".
  std::string shard;
  std::string error;  // "Incorrect number of parameters" or "Invalid profile file"
  // The option and the value or path at fault, for standard error beside `error`.
  std::string errorDetail;
  // Parameters read as no option at all (a misspelt name, a stray word), as given.
  std::vector<std::string> ignored;
};

// The upper-cased option name of a parameter: the whole trimmed parameter for "-x" forms, the
// part before "=" for "--name=value" forms, empty when it does not begin with "-".
std::string OptionName(std::string_view parameter);
// The value part: the text after the first "=" of a "--name=value" parameter, else the whole
// trimmed parameter.
std::string OptionValue(std::string_view parameter);

// Integer values: optional blanks and sign, then decimal digits, "$" hexadecimal or "%"
// binary digits; stops at the first character that does not belong; no digits give 0.
int32_t ParseOptionInteger(std::string_view text);
// Decimal values with "." whatever the locale; "+Infinity", "-Infinity", "NaN" in any case.
float ParseOptionDecimal(std::string_view text);

// Reads every parameter in order, applying settings as it goes; stops at the first error.
void ReadOptions(const std::vector<std::string>& parameters, Settings& settings,
                 CommandLineOptions& options);

// Applies the [CLI] group of a profile file; false when the path is empty or unreadable. The
// helper options it names go to `options` when given.
bool LoadCliProfile(const std::string& path, Settings& settings,
                    CommandLineOptions* options = nullptr);

// The setting row of a long option name ("--JPG-QUALITY"), or of a profile key.
const SettingDef* FindOption(std::string_view upperName);
const SettingDef* FindProfileKey(std::string_view upperName);

// The commands that count only as the first parameter.
enum class FirstOnlyCommand { None, Help, Version, Screenshots, Uninstall };
FirstOnlyCommand FindFirstOnlyCommand(std::string_view upperName);

// What a shell offers after an option.
enum class OptionValueHint { None, Free, File, Folder, Words };

// An option as users type it, listed from the very tables the reader goes by, so that shell
// completion cannot offer an option the program does not read, nor miss one.
struct OptionSpelling {
  std::string name;  // lower case; "--name" forms take "=VALUE", "-x" forms the next parameter
  OptionValueHint value = OptionValueHint::None;
  std::vector<std::string> words;       // the values offered for OptionValueHint::Words
  bool firstOnly = false;               // help, version, screenshots, uninstall
  const SettingDef* setting = nullptr;  // the setting it sets, if any
};
std::vector<OptionSpelling> OptionSpellings();

}  // namespace pictorix
