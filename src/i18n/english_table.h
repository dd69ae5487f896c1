// The built-in English texts: one flat sequence of (key, text) pairs that the language table is
// built from.
#pragma once

#include <span>
#include <string_view>

namespace pictorix {

struct LanguagePair {
  std::string_view key;
  std::string_view text;
};

// A pair with this key opens the group named by its text; every other pair belongs to the group
// opened last. Both markers are recognised in any letter case.
inline constexpr std::string_view kGroupMarker = "_GROUP_";
// A pair with this key ends the sequence; anything after it is ignored.
inline constexpr std::string_view kEndMarker = "_END_";

// The English table, terminated by an end marker. Texts are UTF-8 and may hold CR LF line
// breaks and "%s1%".."%s4%" placeholders for FormatText.
std::span<const LanguagePair> EnglishTable();

}  // namespace pictorix
