// What a console run says on standard error beside its fixed output lines, which scripts read
// and which therefore stay as they are: why files failed.
#pragma once

#include <string>
#include <vector>

#include "batch/progress_share.h"

namespace pictorix {

// Empty when no file of `results` failed. Otherwise one line: how many of `total` files failed,
// the reason most of them share (the earliest among equals) and where each file's reason is to
// be seen: above, when `debug` printed them, else by running again with -d.
std::string FailureSummary(const std::vector<FileResult>& results, int total, bool debug);

}  // namespace pictorix
