// What a console run printed, as the tests compare it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "cli/help_text.h"

namespace pictorix::testing {

// The lines after the banner (all of them when the run printed no banner).
inline std::vector<std::string> WithoutBanner(std::vector<std::string> lines) {
  const std::vector<std::string> banner = BannerLines();
  if (lines.size() >= banner.size() && std::equal(banner.begin(), banner.end(), lines.begin())) {
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(banner.size()));
  }
  return lines;
}

}  // namespace pictorix::testing
