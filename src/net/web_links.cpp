/*
 * Builds the converter-catalogue address on the maker's site from two format names, each cut down
 * to ASCII letters and digits.
 */
#include "net/web_links.h"

#include "platform/maker_info.h"

namespace pictorix {

std::string KeepAlphanumeric(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) kept += c;
  }
  return kept;
}

std::string ConverterSearchUrl(std::string_view from, std::string_view to) {
  const std::string fromKept = KeepAlphanumeric(from);
  const std::string toKept = KeepAlphanumeric(to);
  if (fromKept.empty() || toKept.empty()) return {};
  // Example: "JPEG 2000" and "tif" give the site, then the find path, then "JPEG2000-tif/".
  return std::string(kMakerWebSite) + std::string(kMakerFindPath) + fromKept + "-" + toKept + "/";
}

}  // namespace pictorix
