// The product's name and version, and the "%s1%".."%s4%" placeholder filler used by every
// message text.
#pragma once

#include <string>
#include <string_view>

namespace pictorix {

inline constexpr std::string_view ProductTitle = "Veltrano Pictorix";
inline constexpr int ProgramVersion = 310;

// Replaces "%s1%".."%s4%" (any letter case) one after the other; an empty argument leaves
// its placeholder in place.
std::string FormatText(std::string_view text, std::string_view s1 = {}, std::string_view s2 = {},
                       std::string_view s3 = {}, std::string_view s4 = {});

// 310 -> "3.1", 312 -> "3.1.2", 300 -> "3.0".
std::string VersionText(int version);

// "Veltrano Pictorix 3.1".
std::string TitleWithVersion(std::string_view title, int version);

}  // namespace pictorix
