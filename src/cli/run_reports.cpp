/*
 * Builds a console run's standard-error warnings. SkippedListLines counts every skipped list line
 * but formats only the first kNamed, and Lines adds one closing count for the rest. FailureSummary
 * tallies the failure reasons across the results and reports the most frequent one.
 */
#include "cli/run_reports.h"

#include <cstring>
#include <map>

#include "settings/printable_text.h"

namespace pictorix {

void SkippedListLines::Add(const SkippedListLine& line) {
  // The total grows on every call, even past kNamed, so Lines can still count the rest; after 13
  // calls, 10 lines are named and "3 more list lines" follows.
  if (++total_ > static_cast<int64_t>(kNamed)) return;
  named_.push_back("Warning: list line " + std::to_string(line.number) + " skipped: \"" +
                   PrintableText(line.path) + "\": " + std::strerror(line.error));
}

std::vector<std::string> SkippedListLines::Lines() const {
  std::vector<std::string> lines = named_;
  if (const int64_t rest = total_ - static_cast<int64_t>(named_.size()); rest > 0) {
    lines.push_back("Warning: " + std::to_string(rest) + " more list line" +
                    (rest == 1 ? "" : "s") + " skipped for naming nothing that can be found");
  }
  return lines;
}

std::string FailureSummary(const std::vector<FileResult>& results, int total, bool debug) {
  std::map<std::string, int> counts;
  std::string common;
  int failed = 0;
  for (const FileResult& result : results) {
    // Only results that were neither converted nor skipped count as failures.
    if (result.converted || result.skipped) continue;
    ++failed;
    const std::string& reason = result.reason.empty() ? "not converted" : result.reason;
    // Strictly more, so that among equals the one met first stays.
    if (++counts[reason] > counts[common]) common = reason;
  }
  if (failed == 0) return {};
  const auto files = [](int n) { return std::to_string(n) + (n == 1 ? " file" : " files"); };
  return std::to_string(failed) + " of " + files(total) + " failed; most common reason (" +
         files(counts[common]) + "): \"" + PrintableText(common) + "\"; " +
         (debug ? "each file's reason is given above"
                : "run again with -d to see each file's reason");
}

}  // namespace pictorix
