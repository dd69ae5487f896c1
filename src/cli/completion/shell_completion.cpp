#include "cli/completion/shell_completion.h"

#include <map>
#include <string_view>
#include <vector>

#include "cli/help_text.h"
#include "cli/options.h"
#include "settings/settings_table.h"
#include "settings/text_case.h"

namespace pictorix {
namespace {

constexpr std::string_view kProgram = "pictorix";
// Option lines of the help hold their spellings in the first 28 columns, the text after them.
constexpr size_t kHelpTextColumn = 28;

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The help's own words for the options it lists: "--quiet" -> "Don't print status ...".
std::map<std::string, std::string> HelpDescriptions() {
  std::map<std::string, std::string> descriptions;
  for (const std::string& line : HelpLines(std::string(kProgram))) {
    if (!line.starts_with("  -") || line.size() <= kHelpTextColumn) continue;
    const std::string text = Trimmed(std::string_view(line).substr(kHelpTextColumn));
    // "-i FILE, --input=FILE": each spelling ends at a blank or "=".
    std::string_view spellings = std::string_view(line).substr(0, kHelpTextColumn);
    while (!spellings.empty()) {
      const size_t comma = spellings.find(',');
      const std::string spelling = Trimmed(spellings.substr(0, comma));
      descriptions[ToLowerAscii(spelling.substr(0, spelling.find_first_of(" =")))] = text;
      if (comma == std::string_view::npos) break;
      spellings.remove_prefix(comma + 1);
    }
  }
  return descriptions;
}

// Settings options the help leaves out are described by the setting they set, as the manual's
// table does ("Advanced / Keep Subfolders = 0").
std::string Describe(const OptionSpelling& option, const std::map<std::string, std::string>& help) {
  if (const auto found = help.find(option.name); found != help.end()) return found->second;
  const SettingDef* def = option.setting;
  if (def == nullptr) return {};
  std::string text = std::string(def->group) + " / " + std::string(def->key);
  if (def->optionKind == OptionValueKind::Switch) text += " = " + std::to_string(def->switchValue);
  return text;
}

bool IsLongForm(const OptionSpelling& option) { return option.name.starts_with("--"); }

// "--name=VALUE" forms are offered with their "=", so that the value follows without a blank.
std::string Offered(const OptionSpelling& option) {
  return option.name + (IsLongForm(option) && option.value != OptionValueHint::None ? "=" : "");
}

std::string Join(const std::vector<std::string>& words, std::string_view separator) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += separator;
    joined += word;
  }
  return joined;
}

// Shell single quotes: "'" becomes "'\''".
std::string SingleQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Case arms of options whose values complete alike, in the order the tables give them.
struct ValueArm {
  std::string action;
  std::vector<std::string> names;
};

std::string BashValueAction(const OptionSpelling& option) {
  switch (option.value) {
    case OptionValueHint::File:
      return "_filedir";
    case OptionValueHint::Folder:
      return "_filedir -d";
    case OptionValueHint::Words:
      return "COMPREPLY=($(compgen -W " + SingleQuoted(Join(option.words, " ")) + " -- \"$cur\"))";
    default:
      return {};
  }
}

std::string BashValueCase(const std::vector<OptionSpelling>& options, bool longForms,
                          const std::string& indent) {
  std::vector<ValueArm> arms;
  for (const OptionSpelling& option : options) {
    const std::string action = BashValueAction(option);
    if (action.empty() || IsLongForm(option) != longForms) continue;
    auto arm = arms.begin();
    while (arm != arms.end() && arm->action != action) ++arm;
    if (arm == arms.end()) arm = arms.insert(arms.end(), {action, {}});
    arm->names.push_back(option.name);
  }
  std::string text = indent + "case ${prev,,} in\n";
  for (const ValueArm& arm : arms) {
    text += indent + "    " + Join(arm.names, " | ") + ")\n";
    text += indent + "        " + arm.action + "\n";
    text += indent + "        return\n";
    text += indent + "        ;;\n";
  }
  return text + indent + "esac\n";
}

// Zsh's _arguments reads "\", "[", "]" and ":" in a description as its own syntax.
std::string ZshEscaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '[' || c == ']' || c == ':') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string ZshSpec(const OptionSpelling& option, const std::map<std::string, std::string>& help) {
  // "--name=-" takes its value in the same word, after "="; "-x" the next word.
  std::string spec = option.name;
  if (IsLongForm(option) && option.value != OptionValueHint::None) spec += "=-";
  if (const std::string text = Describe(option, help); !text.empty()) {
    spec += "[" + ZshEscaped(text) + "]";
  }
  switch (option.value) {
    case OptionValueHint::None:
      break;
    case OptionValueHint::Free:
      spec += ":value: ";
      break;
    case OptionValueHint::File:
      spec += ":file:_files";
      break;
    case OptionValueHint::Folder:
      spec += ":folder:_files -/";
      break;
    case OptionValueHint::Words:
      spec += ":value:(" + Join(option.words, " ") + ")";
      break;
  }
  return SingleQuoted(spec);
}

}  // namespace

std::string BashCompletionScript() {
  const std::vector<OptionSpelling> options = OptionSpellings();
  std::vector<std::string> anywhere, firstOnly;
  for (const OptionSpelling& option : options) {
    (option.firstOnly ? firstOnly : anywhere).push_back(Offered(option));
  }
  std::string text =
      "# bash completion for pictorix                              -*- shell-script -*-\n"
      "# Written at build time from the program's own option tables; do not edit.\n"
      "\n"
      "_pictorix()\n"
      "{\n"
      "    local cur prev words cword split\n"
      "    _init_completion -s || return\n"
      "\n"
      "    # --name=VALUE: the value of a long option.\n"
      "    if $split; then\n";
  text += BashValueCase(options, true, "        ");
  text +=
      "        return\n"
      "    fi\n"
      "    # -x VALUE: short options take the next word.\n";
  text += BashValueCase(options, false, "    ");
  text +=
      "\n"
      "    if [[ $cur == -* ]]; then\n"
      "        local options=" +
      SingleQuoted(Join(anywhere, " ")) +
      "\n"
      "        # Help, version and the one-shot commands count only as the first word.\n"
      "        ((cword == 1)) && options+=" +
      SingleQuoted(" " + Join(firstOnly, " ")) +
      "\n"
      "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
      "        return\n"
      "    fi\n"
      "\n"
      "    # Files and folders: inputs for the window, as a file manager's \"Open with\" gives.\n"
      "    _filedir\n"
      "} &&\n"
      "    complete -F _pictorix pictorix\n"
      "\n"
      "# ex: filetype=sh\n";
  return text;
}

std::string ZshCompletionScript() {
  const std::vector<OptionSpelling> options = OptionSpellings();
  const std::map<std::string, std::string> help = HelpDescriptions();
  std::string anywhere, firstOnly;
  for (const OptionSpelling& option : options) {
    (option.firstOnly ? firstOnly : anywhere) += "  " + ZshSpec(option, help) + "\n";
  }
  return "#compdef pictorix\n"
         "# Written at build time from the program's own option tables; do not edit.\n"
         "\n"
         "local -a specs\n"
         "specs=(\n" +
         anywhere +
         "  '*:file or folder:_files'\n"
         ")\n"
         "# Help, version and the one-shot commands count only as the first word.\n"
         "if (( CURRENT == 2 )); then\n"
         "  specs+=(\n" +
         firstOnly +
         "  )\n"
         "fi\n"
         "_arguments : $specs\n";
}

}  // namespace pictorix
