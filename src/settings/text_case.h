// Letter-case helpers. Every case-insensitive name in the program (keywords, INI keys, option
// names, mask tokens) compares ASCII letters only, so that UTF-8 bytes pass through untouched.
// Text the user sees changed in case (file names, the mask's fixed text) follows Unicode.
#pragma once

#include <string>
#include <string_view>

namespace pictorix {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

inline std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// UTF-8 text in upper or lower case by Unicode's simple case mapping ("école" and "ÉCOLE"); bytes
// that are not well-formed UTF-8 are kept as they are.
std::string ToUpperText(std::string_view text);
std::string ToLowerText(std::string_view text);
// The first character upper-cased, all following ones lower-cased.
std::string TitleCaseText(std::string_view text);

// True when every byte belongs to a well-formed UTF-8 sequence (no overlong forms, surrogates or
// code points above U+10FFFF); plain ASCII is.
bool IsWellFormedUtf8(std::string_view text);
// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when none does there.
size_t Utf8SequenceLength(std::string_view text, size_t at);

}  // namespace pictorix
