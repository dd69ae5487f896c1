// The fixed texts of the command line: help, banner.
#pragma once

#include <string>
#include <vector>

namespace pictorix {

// The help, line by line, for a program called `programName`.
std::vector<std::string> HelpLines(const std::string& programName);

// The lines printed before a console run: title with version, notice, web address, " ".
std::vector<std::string> BannerLines();

}  // namespace pictorix
