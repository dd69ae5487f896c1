// What a console run says on standard error beside its fixed output lines, which scripts read
// and which therefore stay as they are: the list lines an import skipped, and why files failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/progress_share.h"
#include "input/import.h"

namespace pictorix {

// Gathers the lines a list import skipped. A list of thousands of missing paths must not flood
// the terminal, so only the first few are named one by one.
class SkippedListLines {
 public:
  static constexpr size_t kNamed = 10;

  void Add(const SkippedListLine& line);
  // One line for each of the first kNamed, then one with the count of the rest.
  std::vector<std::string> Lines() const;

 private:
  std::vector<std::string> named_;
  int64_t total_ = 0;
};

// Empty when no file of `results` failed. Otherwise one line: how many of `total` files failed,
// the reason most of them share (the earliest among equals) and where each file's reason is to
// be seen: above, when `debug` printed them, else by running again with -d.
std::string FailureSummary(const std::vector<FileResult>& results, int total, bool debug);

}  // namespace pictorix
