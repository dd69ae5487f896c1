// Build-time facts about the maker: the notice, the web addresses and the update host.
#pragma once

#include <string_view>

namespace pictorix {

inline constexpr std::string_view kMakerNotice = "Copyright \xC2\xA9 2009-2026 Veltrano Software";
inline constexpr std::string_view kMakerHomePage = "https://www.veltrano.example/";
inline constexpr std::string_view kMakerSupportMail = "support@veltrano.example";
inline constexpr std::string_view kMakerUpdateHost = "www.veltrano.example";

}  // namespace pictorix
