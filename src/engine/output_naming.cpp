#include "engine/output_naming.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string_view>

#include "engine/encode/output_file.h"
#include "settings/path_text.h"
#include "settings/text_case.h"

namespace pictorix {
namespace {

// The input's file name without its folder and without its last extension.
std::string BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// Right-aligned in five characters padded with "0"; a longer number keeps its first five.
std::string PadFive(int32_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() >= 5) return digits.substr(0, 5);
  return std::string(5 - digits.size(), '0') + digits;
}

// One field of the local time, read at the moment of expansion.
std::string ClockField(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[8];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

struct Token {
  std::string_view name;  // lower case
  std::function<std::string(const RunState&)> value;
  // Known only once the page is converted (or, for "%rnd%", drawn after the file before it).
  bool afterConverting = false;
};

const std::array<Token, 18>& Tokens() {
  static const std::array<Token, 18> tokens = {{
      {"%filename%", [](const RunState& s) { return BaseName(s.inputPath); }},
      // Names are UTF-8, so their case follows Unicode, not just the ASCII letters.
      {"%filename[u]%", [](const RunState& s) { return ToUpperText(BaseName(s.inputPath)); }},
      {"%filename[l]%", [](const RunState& s) { return ToLowerText(BaseName(s.inputPath)); }},
      {"%filename[t]%", [](const RunState& s) { return TitleCaseText(BaseName(s.inputPath)); }},
      {"%ext%", [](const RunState& s) { return s.outputExtension; }},
      {"%ext[u]%", [](const RunState& s) { return ToUpperText(s.outputExtension); }},
      {"%ext[t]%", [](const RunState& s) { return TitleCaseText(s.outputExtension); }},
      {"%yyyy%", [](const RunState&) { return ClockField("%Y"); }},
      {"%mm%", [](const RunState&) { return ClockField("%m"); }},
      {"%dd%", [](const RunState&) { return ClockField("%d"); }},
      {"%hh%", [](const RunState&) { return ClockField("%H"); }},
      {"%ii%", [](const RunState&) { return ClockField("%M"); }},
      {"%ss%", [](const RunState&) { return ClockField("%S"); }},
      {"%bpp%", [](const RunState& s) { return std::to_string(s.outputDepth); }, true},
      {"%width%", [](const RunState& s) { return std::to_string(s.outputWidth); }, true},
      {"%height%", [](const RunState& s) { return std::to_string(s.outputHeight); }, true},
      {"%rnd%", [](const RunState& s) { return PadFive(s.randomNumber); }, true},
      {"%n%", [](const RunState& s) { return PadFive(s.counter); }},
  }};
  return tokens;
}

// The tokens of `text` replaced by their values in one pass from left to right: an inserted
// value is never read again, so an input named "%n%pct.tif" keeps its name in the output.
// Tokens match regardless of ASCII letter case.
// With `keepLateTokens` the tokens known only after converting stay as written.
std::string ExpandTokens(std::string_view text, const RunState& state,
                         bool keepLateTokens = false) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const Token* found = nullptr;
    if (text[at] == '%') {
      for (const Token& token : Tokens()) {
        if (EqualsIgnoringAsciiCase(text.substr(at, token.name.size()), token.name)) {
          found = &token;
          break;
        }
      }
    }
    if (found == nullptr || (keepLateTokens && found->afterConverting)) {
      const size_t length = found == nullptr ? 1 : found->name.size();
      out += text.substr(at, length);
      at += length;
      continue;
    }
    out += found->value(state);
    at += found->name.size();
  }
  return out;
}

}  // namespace

namespace {

std::string MaskText(const Settings& settings) {
  // The fixed text comes out in lower case, "É" included; tokens are still found by their ASCII
  // letters.
  std::string mask = ToLowerText(settings.filenameMask);
  if (mask.empty()) mask = "%filename%.%ext%";
  return mask;
}

}  // namespace

std::string ExpandFilenameMask(const Settings& settings, const RunState& state) {
  return ExpandTokens(MaskText(settings), state);
}

bool MaskNamesAfterConverting(const Settings& settings) {
  const std::string mask = MaskText(settings);
  return mask.find("%n%") != std::string::npos ||
         std::any_of(Tokens().begin(), Tokens().end(), [&](const Token& token) {
           return token.afterConverting && mask.find(token.name) != std::string::npos;
         });
}

std::string BuildPlannedOutputPath(const Settings& settings, const RunState& state) {
  std::string path = state.outputFolder;
  if (settings.keepSubfolders != 0) path += state.relativeSubfolder;
  return path + ExpandTokens(MaskText(settings), state, true);
}

std::string ExpandWatermarkText(const Settings& settings, const RunState& state) {
  const std::string& text = settings.text;
  if (std::count(text.begin(), text.end(), '%') < 2) return text;
  return ExpandTokens(text, state);
}

namespace {

// Whether `path` names something below `folder` once "." and ".." are resolved as written.
bool LiesInside(const std::string& path, std::string folder) {
  namespace fs = std::filesystem;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const fs::path relative =
      fs::path(path).lexically_normal().lexically_relative(fs::path(folder).lexically_normal());
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

}  // namespace

std::string OutputPathProblem(const Settings& settings, const RunState& state,
                              const std::string& target) {
  const std::string mask = "the file name mask \"" + settings.filenameMask + "\"";
  if (!LiesInside(target, state.outputFolder)) return mask + " leads outside the output folder";
  const std::string name = FileNamePart(target);
  if (IsTemporaryOutputName(name)) {
    return mask + " gives \"" + name + "\", a name kept for temporary files";
  }
  return {};
}

std::string BuildOutputPath(const Settings& settings, const RunState& state) {
  std::string path = state.outputFolder;
  if (settings.keepSubfolders != 0) path += state.relativeSubfolder;
  return path + ExpandFilenameMask(settings, state);
}

}  // namespace pictorix
