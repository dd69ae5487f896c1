// Keyword tables 0..23: the words that name enumerated settings on the command line and in
// the console's printout.
#pragma once

#include <string>
#include <string_view>

namespace pictorix {

// Upper-cases the keyword (no trimming: callers trim) and returns the value of the first row of
// the table that matches exactly; 0 when nothing matches or the table has no keyword-to-value
// direction (14 and 15).
int KeywordToValue(int table, std::string_view keyword);

// The keyword of a value in lower case, or an empty text when no row has that value. Table 4
// serves all five compression settings; `settingKey` ("TIFF Compression", ...) picks the
// setting's own keyword set there.
std::string ValueToKeyword(int table, int value, std::string_view settingKey = {});

}  // namespace pictorix
