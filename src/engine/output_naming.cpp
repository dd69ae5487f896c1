#include "engine/output_naming.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string_view>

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

std::string TitleCase(std::string_view text) {
  std::string out = ToLowerAscii(text);
  if (!out.empty()) out[0] = AsciiUpper(out[0]);
  return out;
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
};

const std::array<Token, 18>& Tokens() {
  static const std::array<Token, 18> tokens = {{
      {"%filename%", [](const RunState& s) { return BaseName(s.inputPath); }},
      {"%filename[u]%", [](const RunState& s) { return ToUpperAscii(BaseName(s.inputPath)); }},
      {"%filename[l]%", [](const RunState& s) { return ToLowerAscii(BaseName(s.inputPath)); }},
      {"%filename[t]%", [](const RunState& s) { return TitleCase(BaseName(s.inputPath)); }},
      {"%ext%", [](const RunState& s) { return s.outputExtension; }},
      {"%ext[u]%", [](const RunState& s) { return ToUpperAscii(s.outputExtension); }},
      {"%ext[t]%", [](const RunState& s) { return TitleCase(s.outputExtension); }},
      {"%yyyy%", [](const RunState&) { return ClockField("%Y"); }},
      {"%mm%", [](const RunState&) { return ClockField("%m"); }},
      {"%dd%", [](const RunState&) { return ClockField("%d"); }},
      {"%hh%", [](const RunState&) { return ClockField("%H"); }},
      {"%ii%", [](const RunState&) { return ClockField("%M"); }},
      {"%ss%", [](const RunState&) { return ClockField("%S"); }},
      {"%bpp%", [](const RunState& s) { return std::to_string(s.outputDepth); }},
      {"%width%", [](const RunState& s) { return std::to_string(s.outputWidth); }},
      {"%height%", [](const RunState& s) { return std::to_string(s.outputHeight); }},
      {"%rnd%", [](const RunState& s) { return PadFive(s.randomNumber); }},
      {"%n%", [](const RunState& s) { return PadFive(s.counter); }},
  }};
  return tokens;
}

// Position of `token` (lower case) in `text` at or after `from`, ignoring ASCII letter case.
size_t FindIgnoringCase(std::string_view text, std::string_view token, size_t from = 0) {
  if (token.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + token.size() <= text.size(); ++i) {
    if (EqualsIgnoringAsciiCase(text.substr(i, token.size()), token)) return i;
  }
  return std::string_view::npos;
}

// Replaces every occurrence, scanning left to right; the inserted text is not rescanned for
// the same token.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view token,
                                std::string_view value) {
  std::string out;
  size_t start = 0;
  for (size_t at = FindIgnoringCase(text, token); at != std::string_view::npos;
       at = FindIgnoringCase(text, token, start)) {
    out.append(text.substr(start, at - start)).append(value);
    start = at + token.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

std::string ExpandFilenameMask(const Settings& settings, const RunState& state) {
  std::string mask = ToLowerAscii(settings.filenameMask);
  if (mask.empty()) mask = "%filename%.%ext%";
  for (const Token& token : Tokens()) {
    if (FindIgnoringCase(mask, token.name) != std::string_view::npos) {
      mask = ReplaceIgnoringCase(mask, token.name, token.value(state));
    }
  }
  return mask;
}

std::string ExpandWatermarkText(const Settings& settings, const RunState& state) {
  std::string text = settings.text;
  if (std::count(text.begin(), text.end(), '%') < 2) return text;
  // Which tokens to expand is decided on the text as written, not on the growing result.
  const std::string lower = ToLowerAscii(text);
  for (const Token& token : Tokens()) {
    if (lower.find(token.name) != std::string::npos) {
      text = ReplaceIgnoringCase(text, token.name, token.value(state));
    }
  }
  return text;
}

std::string BuildOutputPath(const Settings& settings, const RunState& state) {
  std::string path = state.outputFolder;
  if (settings.keepSubfolders != 0) path += state.relativeSubfolder;
  return path + ExpandFilenameMask(settings, state);
}

}  // namespace pictorix
