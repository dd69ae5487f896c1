// The one place where image formats are named: what the engine can write, what it can read,
// and the two one-entry lists that make this product a TIFF-to-JPEG converter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pictorix {

struct OutputFormatEntry {
  int formatId;                // FreeImage FREE_IMAGE_FORMAT value
  std::string_view extension;  // lower case, the lookup key
  std::string_view description;
  std::string_view depths;  // bits per pixel the format accepts, ascending, comma-separated
};

struct InputFormatEntry {
  std::string_view extension;  // lower case, the lookup key
  std::string_view group;      // extension naming the format group
  std::string_view description;
};

// Both tables in their fixed order; they are constant, so there is nothing to build at run time.
const std::vector<OutputFormatEntry>& OutputFormatCatalogue();
const std::vector<InputFormatEntry>& InputFormatCatalogue();

// Exact, case-sensitive lookups: callers pass lower-case keys. Null when not in the table.
const OutputFormatEntry* FindOutputFormat(std::string_view extension);
const InputFormatEntry* FindInputFormat(std::string_view extension);

// The product: the offered output extensions and input groups, in order.
const std::vector<std::string>& OfferedOutputFormats();
const std::vector<std::string>& OfferedInputFormats();

bool IsOfferedOutputFormat(std::string_view extension);

// Parses a depth list such as "8,24" into numbers.
std::vector<int> ParseDepthList(std::string_view depths);

}  // namespace pictorix
