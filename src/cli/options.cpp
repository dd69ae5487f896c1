/*
 * Turns command-line parameters and profile files into Settings and CommandLineOptions.
 * ReadOptions walks the parameters once and upper-cases each option name. It then looks the name
 * up in turn among the main options, the helper and run-text tables, and the settings table.
 * ApplyValue stores a value by the setting's option kind, then applies any setting that the option
 * enables. LoadCliProfile reads a profile's CLI section through the same tables, matching
 * ProfileKey rather than the option name. OptionSpellings lists the spellings from all these
 * tables, each with a hint of what a shell should offer after it. The first error stops reading
 * and is left in options.error and errorDetail.
 */
#include "cli/options.h"

#include <sys/stat.h>

#include "settings/format_catalogue.h"
#include "settings/ini_file.h"
#include "settings/keyword_tables.h"
#include "settings/path_text.h"
#include "settings/printable_text.h"
#include "settings/settings_table.h"
#include "settings/text_case.h"

namespace pictorix {
namespace {

constexpr std::string_view kIncorrectParameters = "Incorrect number of parameters";
constexpr std::string_view kInvalidProfile = "Invalid profile file";

// Returns an empty view when `s` is empty or holds only blanks; otherwise cuts blanks from both
// ends, e.g. Trim("  a b ", " ") gives "a b".
std::string_view Trim(std::string_view s, std::string_view blanks) {
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Removes any run of quote characters at either end, not one matched pair, so a value with a quote
// at only one end also loses it.
std::string StripQuotes(std::string_view s) { return std::string(Trim(s, "\"")); }

// Stores a value into the setting of `def` by the option's value kind, then applies the side
// effect. Texts arrive already unquoted (or not) as the caller decides.
void ApplyValue(const SettingDef& def, std::string_view value, Settings& settings) {
  switch (def.optionKind) {
    case OptionValueKind::Integer:
      // The text is parsed first and stored as its decimal form, so "$1F" is stored as "31".
      SetSettingFromText(settings, def, std::to_string(ParseOptionInteger(value)));
      break;
    case OptionValueKind::Decimal:
      // Stored as read: the six-decimal text form would round 0.0099999 up to 0.01, past the
      // range check that follows.
      if (auto* field = std::get_if<float Settings::*>(&def.field)) {
        // A decimal option whose field is not a float member stores nothing.
        settings.*(*field) = ParseOptionDecimal(value);
      }
      break;
    case OptionValueKind::Keyword:
      SetSettingFromText(settings, def,
                         std::to_string(KeywordToValue(def.keywordTable, TrimSpaces(value))));
      break;
    case OptionValueKind::Text:
      SetSettingFromText(settings, def, value);
      break;
    case OptionValueKind::Switch:
      // A switch ignores any given value and stores the table's switchValue.
      SetSettingFromText(settings, def, std::to_string(def.switchValue));
      break;
    case OptionValueKind::None:
      // Returning here skips the side effect below, so an option of kind None never enables
      // another setting.
      return;
  }
  if (!def.enablesKey.empty()) {
    // The lookup is dereferenced directly, so a table entry with a non-empty enablesKey must name
    // an existing setting in enablesGroup.
    SetSettingFromText(settings, *FindSetting(def.enablesGroup, def.enablesKey),
                       std::to_string(def.enablesValue));
  }
}

enum class MainOption {
  None,
  Input,
  Output,
  Conversion,
  Profile,
  Quiet,
  Debug,
  Pause,
  Report,
  DryRun,
  NoProgress
};

struct MainOptionName {
  std::string_view name;
  MainOption option;
};
// Names are upper case because OptionName upper-cases what was typed, so "-i", "-I" and "--Input"
// all match. Short forms take their value from the next parameter.
constexpr MainOptionName kMainOptions[] = {
    {"-I", MainOption::Input},          {"--INPUT", MainOption::Input},
    {"-O", MainOption::Output},         {"--OUTPUT", MainOption::Output},
    {"-C", MainOption::Conversion},     {"--CONVERSION", MainOption::Conversion},
    {"--PROFILE", MainOption::Profile}, {"-Q", MainOption::Quiet},
    {"--QUIET", MainOption::Quiet},     {"-D", MainOption::Debug},
    {"--DEBUG", MainOption::Debug},     {"-P", MainOption::Pause},
    {"--PAUSE", MainOption::Pause},     {"--REPORT", MainOption::Report},
    {"--DRY-RUN", MainOption::DryRun},  {"--NO-PROGRESS", MainOption::NoProgress},
};

MainOption FindMainOption(std::string_view name) {
  for (const MainOptionName& e : kMainOptions) {
    if (e.name == name) return e.option;
  }
  return MainOption::None;
}

// The helper options, by upper-case option name (profiles use the same keys).
struct HelperOptionName {
  std::string_view name;
  int32_t HelperOptions::*field;
};
constexpr HelperOptionName kHelperOptions[] = {
    {"--JOBS", &HelperOptions::jobs},
    {"--FILE-TIMEOUT", &HelperOptions::fileTimeoutSeconds},
    {"--MEMORY-LIMIT", &HelperOptions::memoryLimitMb},
};

// Points into the caller's `helpers`, or is null when the name is not a helper option.
int32_t* HelperOptionField(std::string_view upperName, HelperOptions& helpers) {
  for (const HelperOptionName& e : kHelperOptions) {
    if (e.name == upperName) return &(helpers.*e.field);
  }
  return nullptr;
}

// Options that take a text for the run rather than a setting, by upper-case option name.
struct RunTextOptionName {
  std::string_view name;
  std::string CommandLineOptions::*field;
  OptionValueHint value;  // what a shell offers after it
};
const RunTextOptionName kRunTextOptions[] = {
    {"--SHARD", &CommandLineOptions::shard, OptionValueHint::Free},
};

std::string* RunTextOptionField(std::string_view upperName, CommandLineOptions& options) {
  for (const RunTextOptionName& e : kRunTextOptions) {
    if (e.name == upperName) return &(options.*e.field);
  }
  return nullptr;
}

struct FirstOnlyName {
  std::string_view name;
  FirstOnlyCommand command;
};
// ReadOptions does not consult this table; these names are found only through
// FindFirstOnlyCommand.
constexpr FirstOnlyName kFirstOnlyCommands[] = {
    {"-H", FirstOnlyCommand::Help},           {"-?", FirstOnlyCommand::Help},
    {"--HELP", FirstOnlyCommand::Help},       {"-V", FirstOnlyCommand::Version},
    {"--VERSION", FirstOnlyCommand::Version}, {"-T", FirstOnlyCommand::Screenshots},
    {"-U", FirstOnlyCommand::Uninstall},
};

}  // namespace

// Returns an empty name for a parameter that does not start with '-' once trimmed. A long option's
// name ends before its first '=' ("--Width=640" gives "--WIDTH"). A short option keeps all its
// text, so "-iphoto.jpg" becomes "-IPHOTO.JPG" and does not match "-I".
std::string OptionName(std::string_view parameter) {
  const std::string_view p = TrimSpaces(parameter);
  if (!p.starts_with('-')) return {};
  std::string_view name = p;
  if (p.starts_with("--")) name = p.substr(0, p.find('='));
  return ToUpperAscii(name);
}

// For a long option with '=', the text after the first '=' ("--jpg-quality=95" gives "95").
// Otherwise the whole trimmed parameter, which is what a short option's following parameter
// supplies.
std::string OptionValue(std::string_view parameter) {
  const std::string_view p = TrimSpaces(parameter);
  if (p.starts_with("--")) {
    const size_t eq = p.find('=', 2);
    if (eq != std::string_view::npos) return std::string(p.substr(eq + 1));
  }
  return std::string(p);
}

// Accepts leading blanks, an optional sign, and '$' for hex or '%' for binary. It then reads
// digits until the first that does not fit the base, so trailing text is ignored and no digits
// give 0: "$ff" is 255, "%101" is 5, "-12px" is -12.
int32_t ParseOptionInteger(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  uint32_t base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  } else if (pos < text.size() && text[pos] == '%') {
    base = 2;
    ++pos;
  }
  // Wraps like the 32-bit field it fills rather than failing on long digit runs.
  uint32_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = AsciiUpper(text[pos]);
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      break;
    // Letters are read as digits but stop the scan below base 16, so "12A" in base 10 gives 12.
    if (digit >= base) break;
    value = value * base + digit;
  }
  // Negation is done unsigned before the cast, so "-1" gives -1. A digit run past 32 bits wraps:
  // "4294967297" gives 1.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// Only spaces and tabs are trimmed before the INI float parser sees the text.
float ParseOptionDecimal(std::string_view text) { return ParseIniFloat(Trim(text, " \t")); }

const SettingDef* FindOption(std::string_view upperName) {
  for (const SettingDef& def : SettingsTable()) {
    // Entries without an option name never match, even for an empty lookup name.
    if (!def.optionName.empty() && def.optionName == upperName) return &def;
  }
  return nullptr;
}

const SettingDef* FindProfileKey(std::string_view upperName) {
  for (const SettingDef& def : SettingsTable()) {
    // Only settings that have a command-line option are searched, so a setting without one cannot
    // be set from a profile either.
    if (!def.optionName.empty() && def.ProfileKey() == upperName) return &def;
  }
  return nullptr;
}

FirstOnlyCommand FindFirstOnlyCommand(std::string_view upperName) {
  for (const FirstOnlyName& e : kFirstOnlyCommands) {
    if (e.name == upperName) return e.command;
  }
  return FirstOnlyCommand::None;
}

// Spellings are the lower-cased table names, in this order: first-only commands, main options,
// helper options, run-text options, then the settings that have an option name.
std::vector<OptionSpelling> OptionSpellings() {
  std::vector<OptionSpelling> spellings;
  for (const FirstOnlyName& e : kFirstOnlyCommands) {
    // "-t" reads the folder for its pictures from the next parameter.
    spellings.push_back({ToLowerAscii(e.name),
                         e.command == FirstOnlyCommand::Screenshots ? OptionValueHint::Folder
                                                                    : OptionValueHint::None,
                         {},
                         true});
  }
  for (const MainOptionName& e : kMainOptions) {
    OptionSpelling spelling{ToLowerAscii(e.name), OptionValueHint::None, {}};
    switch (e.option) {
      case MainOption::Input:  // a file, a folder or a list file
      case MainOption::Profile:
      case MainOption::Report:
        spelling.value = OptionValueHint::File;
        break;
      case MainOption::Output:
        spelling.value = OptionValueHint::Folder;
        break;
      case MainOption::Conversion:
        spelling.value = OptionValueHint::Words;
        spelling.words = OfferedOutputFormats();
        break;
      default:
        break;
    }
    spellings.push_back(std::move(spelling));
  }
  for (const HelperOptionName& e : kHelperOptions) {
    spellings.push_back({ToLowerAscii(e.name), OptionValueHint::Free, {}});
  }
  for (const RunTextOptionName& e : kRunTextOptions) {
    spellings.push_back({ToLowerAscii(e.name), e.value, {}});
  }
  for (const SettingDef& def : SettingsTable()) {
    if (def.optionName.empty()) continue;
    OptionSpelling spelling{ToLowerAscii(def.optionName), OptionValueHint::Free, {}, false, &def};
    if (def.optionKind == OptionValueKind::Switch) {
      spelling.value = OptionValueHint::None;
    } else if (def.optionKind == OptionValueKind::Keyword) {
      spelling.value = OptionValueHint::Words;
      // Keyword values run 0, 1, 2, ... within a table.
      for (int value = 0;; ++value) {
        std::string word = ValueToKeyword(def.keywordTable, value, def.key);
        // The first value without a word ends the list, so any words numbered after a gap would
        // not be offered.
        if (word.empty()) break;
        spelling.words.push_back(std::move(word));
      }
    } else if (def.field == SettingField(&Settings::image)) {
      spelling.value = OptionValueHint::File;  // the watermark picture
    }
    spellings.push_back(std::move(spelling));
  }
  return spellings;
}

bool LoadCliProfile(const std::string& path, Settings& settings, CommandLineOptions* options) {
  // False for an empty path, a failed stat, a file that is not regular, more than 1 << 20
  // (1048576) bytes, or one the INI loader rejects. True even when no key in it is recognised.
  if (path.empty()) return false;
  // Only a regular file of a profile's size: /dev/zero would be read until memory runs out
  // and a FIFO would wait for a writer forever.
  constexpr off_t kMaxProfileBytes = 1 << 20;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxProfileBytes) {
    return false;
  }
  const std::optional<IniDocument> file = IniDocument::Load(path);
  if (!file) return false;
  // Unknown keys are skipped silently here, whereas unknown command-line options are collected in
  // `ignored`.
  for (const auto& [key, rawValue] : file->Entries("CLI")) {
    std::string_view value = Trim(rawValue, " \t");
    // With no options object, helper keys are not taken as helpers and go on to the settings
    // lookup.
    if (options != nullptr) {
      if (int32_t* field = HelperOptionField(ToUpperAscii(key), options->helpers)) {
        *field = ParseOptionInteger(value);
        continue;
      }
    }
    const SettingDef* def = FindProfileKey(ToUpperAscii(key));
    if (def == nullptr) continue;
    // Profile texts keep their quotes; only the mask loses them, as it may hold spaces.
    const std::string text =
        def->optionName == "--FILENAME-MASK" ? StripQuotes(value) : std::string(value);
    ApplyValue(*def, text, settings);
  }
  return true;
}

// Parameters are applied left to right, so later ones override earlier ones: a --profile in the
// middle overrides options before it and is overridden by those after it.
void ReadOptions(const std::vector<std::string>& parameters, Settings& settings,
                 CommandLineOptions& options) {
  for (size_t pos = 0; pos < parameters.size(); ++pos) {
    const std::string name = OptionName(parameters[pos]);
    // A parameter without a leading '-' is not taken as input; it is collected in `ignored`.
    if (name.empty()) {
      options.ignored.push_back(parameters[pos]);
      continue;
    }
    const MainOption main = FindMainOption(name);
    switch (main) {
      case MainOption::Input:
      case MainOption::Output:
      case MainOption::Conversion:
      case MainOption::Report: {
        if (main == MainOption::Input) options.consoleMode = true;
        std::string value;
        // "-i x.jpg" reads the next parameter, and a missing one leaves the value empty. "--input"
        // without '=' gives back "--input" itself, which the leading-dash check below refuses.
        if (!name.starts_with("--")) {
          ++pos;  // the short form takes the next parameter as its value
          if (pos < parameters.size()) value = OptionValue(parameters[pos]);
        } else {
          value = OptionValue(parameters[pos]);  // without "=" this is the option itself
        }
        // "--report=-" names standard output; any other value may not look like an option.
        const bool standardOutput = main == MainOption::Report && value == "-";
        // A value starting with '-' is refused, so "-i -o out" stops with an error instead of
        // reading "-o" as the input; only "--report=-" is let through.
        if (value.empty() || (value.front() == '-' && !standardOutput)) {
          options.error = kIncorrectParameters;
          options.errorDetail =
              ToLowerAscii(name) + ": no value given" +
              (value.empty() ? std::string()
                             : " (\"" + PrintableText(value) + "\" begins with \"-\")");
          return;
        }
        value = StripQuotes(value);
        (main == MainOption::Input        ? options.input
         : main == MainOption::Output     ? options.outputFolder
         : main == MainOption::Conversion ? options.outputExtension
                                          : options.report) = value;
        continue;
      }
      case MainOption::Quiet:
        options.quiet = true;
        continue;
      case MainOption::Debug:
        options.debug = true;
        continue;
      case MainOption::Pause:
        options.pause = true;
        continue;
      case MainOption::DryRun:
        options.dryRun = true;
        continue;
      case MainOption::NoProgress:
        options.noProgress = true;
        continue;
      // Profile and unknown names fall through to the lookups below; every other main option has
      // already continued.
      case MainOption::Profile:
      case MainOption::None:
        break;
    }

    int32_t* helperField =
        main == MainOption::None ? HelperOptionField(name, options.helpers) : nullptr;
    std::string* runTextField =
        main == MainOption::None ? RunTextOptionField(name, options) : nullptr;
    const SettingDef* def = main == MainOption::Profile ? nullptr : FindOption(name);
    if (main == MainOption::None && def == nullptr && helperField == nullptr &&
        runTextField == nullptr) {
      options.ignored.push_back(parameters[pos]);  // unknown: skipped, with a warning
      continue;
    }
    // A switch takes no value, so text after '=' (as in "--invert=yes") is ignored.
    if (def != nullptr && def->optionKind == OptionValueKind::Switch) {
      ApplyValue(*def, {}, settings);
      continue;
    }
    const std::string value = OptionValue(parameters[pos]);
    // These options need their value after '=': "--width 640" gives back "--width" itself and
    // stops here, as does "--width=".
    if (value.empty() || value.starts_with("--")) {
      options.error = kIncorrectParameters;
      options.errorDetail =
          ToLowerAscii(name) + ": no value given (write " + ToLowerAscii(name) + "=VALUE)";
      return;
    }
    if (helperField != nullptr) {
      *helperField = ParseOptionInteger(value);
      continue;
    }
    if (runTextField != nullptr) {
      *runTextField = StripQuotes(value);
      continue;
    }
    if (main == MainOption::Profile) {
      // The profile is applied at this point in the walk, and it gets `options` so that its helper
      // keys reach options.helpers.
      if (!LoadCliProfile(StripQuotes(value), settings, &options)) {
        options.error = kInvalidProfile;
        options.errorDetail =
            "--profile: \"" + PrintableText(StripQuotes(value)) + "\" cannot be read";
        return;
      }
      continue;
    }
    // Only Text values lose their quotes; integer, decimal and keyword values reach ApplyValue as
    // given.
    ApplyValue(*def, def->optionKind == OptionValueKind::Text ? StripQuotes(value) : value,
               settings);
  }
}

}  // namespace pictorix
