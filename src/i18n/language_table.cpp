#include "i18n/language_table.h"

#include <cctype>

#include "settings/ini_file.h"

namespace pictorix {
namespace {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void LanguageTable::LoadLanguage(const std::string& overridePath) {
  LoadPairs(EnglishTable(), overridePath);
}

void LanguageTable::LoadPairs(std::span<const LanguagePair> pairs,
                              const std::string& overridePath) {
  groups_.clear();
  // Entries before the first group, and those of a repeated group name, are unreachable: a
  // lookup only ever sees the first group of a name.
  Texts* current = nullptr;
  for (const LanguagePair& pair : pairs) {
    const std::string key = UpperAscii(pair.key);
    if (key == kEndMarker) break;
    if (key == kGroupMarker) {
      auto [it, inserted] = groups_.try_emplace(UpperAscii(pair.text));
      current = inserted ? &it->second : nullptr;
      continue;
    }
    if (current == nullptr) continue;
    auto [it, inserted] = current->try_emplace(key, pair.text);
    // A repeated key keeps the text that sorts first, so the answer does not depend on where
    // the repeats stand. The English table's only repeat ("Medium") has equal texts anyway.
    if (!inserted && pair.text < it->second) it->second = pair.text;
  }
  ApplyOverride(overridePath);
}

void LanguageTable::ApplyOverride(const std::string& overridePath) {
  if (overridePath.empty()) return;
  const std::optional<IniDocument> file = IniDocument::Load(overridePath);
  if (!file) return;
  // The file can only retranslate keys the table already has; it cannot add any.
  for (auto& [group, texts] : groups_) {
    for (auto& [key, text] : texts) text = file->ReadText(group, key, text);
  }
}

std::string LanguageTable::LookupText(std::string_view group, std::string_view key) const {
  if (key.empty()) return std::string(kNoStringError);
  const auto groupIt = groups_.find(UpperAscii(group));
  if (groupIt == groups_.end()) return std::string(kNoStringError);
  const auto textIt = groupIt->second.find(UpperAscii(key));
  if (textIt == groupIt->second.end()) return std::string(kNoStringError);
  return textIt->second;
}

}  // namespace pictorix
