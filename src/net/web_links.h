// Addresses on the maker's web site that the windows open.
#pragma once

#include <string>
#include <string_view>

namespace pictorix {

// Only 0-9, A-Z and a-z, in order.
std::string KeepAlphanumeric(std::string_view text);

// The catalogue page for converting `from` into `to`, letters kept as typed; "" when either
// holds no letter or digit.
std::string ConverterSearchUrl(std::string_view from, std::string_view to);

}  // namespace pictorix
