// Every text the window front end shows, looked up by group and key.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "i18n/english_table.h"

namespace pictorix {

// What LookupText gives for a group or key that is not in the table; it is shown as is, so a
// missing text is visible instead of silently blank.
inline constexpr std::string_view kNoStringError = "%NO_STRING_ERROR%";

class LanguageTable {
 public:
  // Builds the table from the built-in English texts, then lets an INI file at overridePath
  // (none when empty or unreadable) replace texts of the keys the table already has.
  void LoadLanguage(const std::string& overridePath);

  // The same from any pair sequence laid out like the built-in one.
  void LoadPairs(std::span<const LanguagePair> pairs, const std::string& overridePath);

  // Group and key are matched without regard to ASCII letter case.
  std::string LookupText(std::string_view group, std::string_view key) const;

 private:
  using Texts = std::map<std::string, std::string, std::less<>>;

  void ApplyOverride(const std::string& overridePath);

  std::map<std::string, Texts, std::less<>> groups_;  // both levels keyed in upper case
};

}  // namespace pictorix
