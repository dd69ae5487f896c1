// Names the kind of a file from its first bytes, for the console's debug lines. It never
// influences the conversion: every input is decoded as TIFF.
#pragma once

#include <string>

namespace pictorix {

inline constexpr const char* kUnrecognizedSignature = "[ERROR] UNRECOGNIZED";

// A short name such as "TIFF (LE)" or "CR2"; kUnrecognizedSignature when the file cannot be
// read, is empty or matches nothing. When several signatures match, the more specific one
// listed after the general one wins.
std::string IdentifySignature(const std::string& path);

}  // namespace pictorix
