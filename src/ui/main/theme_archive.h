// Reading theme archives: ZIP files holding "theme.cfg" and PNG pictures, read whole into
// memory (a theme is a few hundred kilobytes). Every failure is silent and yields no entries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace pictorix {

// Entry name -> bytes, for the entries whose uncompressed size is above 0. Entries larger than
// `entryLimit` are left out, so a damaged or hostile archive cannot exhaust memory.
using ThemeEntries = std::map<std::string, std::string, std::less<>>;

inline constexpr int64_t kThemeEntryLimit = 16 * 1024 * 1024;

ThemeEntries ReadThemeArchive(const std::string& path, int64_t entryLimit = kThemeEntryLimit);
ThemeEntries ReadThemeArchiveFromMemory(std::string_view bytes,
                                        int64_t entryLimit = kThemeEntryLimit);

// Writes `entries` as a ZIP archive (deflated); false when it could not be written. Used by the
// build's theme maker and by tests.
bool WriteThemeArchive(const std::string& path, const ThemeEntries& entries);

}  // namespace pictorix
