// Writing the input list to a list file that the list import reads back.
#pragma once

#include <string>
#include <vector>

#include "batch/progress_share.h"

namespace pictorix {

// Writes `rows` to `path` (replacing it): a UTF-8 byte-order mark, then each row and CR LF.
// The share's index counts the rows taken; the rows written are added to its converted total.
// A stop request ends it between rows; a file that cannot be created writes nothing.
void ExportWorker(const std::vector<std::string>& rows, const std::string& path,
                  ProgressShare& progress);

}  // namespace pictorix
