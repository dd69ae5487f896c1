#include "engine/output_naming.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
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

// Where a token's value comes from, which decides when a name can be known before converting.
enum class TokenSource {
  List,   // the input's path, the output extension, the counter
  Clock,  // the time the page is named
  Page,   // known only once the page is converted (or, for "%rnd%", drawn after the file before)
};

struct Token {
  std::string_view name;  // lower case
  std::function<std::string(const RunState&)> value;
  TokenSource source = TokenSource::List;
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
      {"%yyyy%", [](const RunState&) { return ClockField("%Y"); }, TokenSource::Clock},
      {"%mm%", [](const RunState&) { return ClockField("%m"); }, TokenSource::Clock},
      {"%dd%", [](const RunState&) { return ClockField("%d"); }, TokenSource::Clock},
      {"%hh%", [](const RunState&) { return ClockField("%H"); }, TokenSource::Clock},
      {"%ii%", [](const RunState&) { return ClockField("%M"); }, TokenSource::Clock},
      {"%ss%", [](const RunState&) { return ClockField("%S"); }, TokenSource::Clock},
      {"%bpp%", [](const RunState& s) { return std::to_string(s.outputDepth); }, TokenSource::Page},
      {"%width%", [](const RunState& s) { return std::to_string(s.outputWidth); },
       TokenSource::Page},
      {"%height%", [](const RunState& s) { return std::to_string(s.outputHeight); },
       TokenSource::Page},
      {"%rnd%", [](const RunState& s) { return PadFive(s.randomNumber); }, TokenSource::Page},
      {"%n%", [](const RunState& s) { return PadFive(s.counter); }},
  }};
  return tokens;
}

// Reads `text` from left to right, handing each plain character to `plain` and each token to
// `token`; a token's characters are never read again as the start of another. Tokens match
// regardless of ASCII letter case.
template <typename Plain, typename OnToken>
void ScanTokens(std::string_view text, Plain plain, OnToken token) {
  for (size_t at = 0; at < text.size();) {
    const Token* found = nullptr;
    if (text[at] == '%') {
      for (const Token& candidate : Tokens()) {
        if (EqualsIgnoringAsciiCase(text.substr(at, candidate.name.size()), candidate.name)) {
          found = &candidate;
          break;
        }
      }
    }
    if (found == nullptr) {
      plain(text[at++]);
      continue;
    }
    token(*found);
    at += found->name.size();
  }
}

// The tokens of `text` replaced by their values in one pass: an inserted value is never read
// again, so an input named "%n%pct.tif" keeps its name in the output. With `keepPageTokens` the
// tokens known only after converting stay as written.
std::string ExpandTokens(std::string_view text, const RunState& state,
                         bool keepPageTokens = false) {
  std::string out;
  out.reserve(text.size());
  ScanTokens(
      text, [&](char c) { out += c; },
      [&](const Token& token) {
        out += keepPageTokens && token.source == TokenSource::Page ? std::string(token.name)
                                                                   : token.value(state);
      });
  return out;
}

// Whether some token of the mask is one `wanted` says yes to.
bool MaskHasToken(const Settings& settings, const std::function<bool(const Token&)>& wanted) {
  bool found = false;
  ScanTokens(
      ToLowerText(settings.filenameMask), [](char) {},
      [&](const Token& token) { found = found || wanted(token); });
  return found;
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
  return MaskHasToken(settings, [](const Token& token) {
    return token.source == TokenSource::Page || token.name == "%n%";
  });
}

std::string BuildPlannedOutputPath(const Settings& settings, const RunState& state) {
  std::string path = state.outputFolder;
  if (settings.keepSubfolders != 0) path += state.relativeSubfolder;
  return path + ExpandTokens(MaskText(settings), state, true);
}

bool NamesFollowFromList(const Settings& settings) {
  return !MaskHasToken(settings,
                       [](const Token& token) { return token.source != TokenSource::List; });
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
