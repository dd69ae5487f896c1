// Build-time facts about the maker: the notice, the web addresses and the update host.
#pragma once

#include <string_view>

namespace pictorix {

inline constexpr std::string_view kMakerNotice = "Copyright \xC2\xA9 2009-2026 Veltrano Software";
inline constexpr std::string_view kMakerHomePage = "https://www.veltrano.example/";
inline constexpr std::string_view kMakerSupportMail = "support@veltrano.example";
inline constexpr std::string_view kMakerUpdateHost = "www.veltrano.example";

// The web site as people read it: the About box and the screenshots show it.
inline constexpr std::string_view kMakerWebAddress = "www.veltrano.example";
// The site without a trailing "/", so that paths can be appended.
inline constexpr std::string_view kMakerWebSite = "https://www.veltrano.example";
inline constexpr std::string_view kMakerProductPage = "https://www.veltrano.example/pictorix/";
inline constexpr std::string_view kMakerUninstallPage =
    "https://www.veltrano.example/uninstall/pictorix/";
// The catalogue of converters: kMakerWebSite + this + "from-to/".
inline constexpr std::string_view kMakerFindPath = "/find/";

// The update-information file is fetched over plain HTTP from the update host.
inline constexpr std::string_view kMakerUpdatePath = "/files/rastelin.dat";
// When set and not empty, this variable replaces the whole update address, so that a test can
// point the check at a server of its own.
inline constexpr const char* kUpdateUrlVariable = "PICTORIX_UPDATE_URL";

}  // namespace pictorix
