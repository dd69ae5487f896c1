#include "cli/run_reports.h"

#include <gtest/gtest.h>

namespace pictorix {
namespace {

TEST(FailureSummaryTest, NamesTheReasonMostFailedFilesShare) {
  const FileResult ok{"/in/ok.tif", true, "", {}};
  const auto failed = [](const char* reason) { return FileResult{"/in/x.tif", false, reason, {}}; };
  const std::string hint = "; run again with -d to see each file's reason";
  const struct {
    std::vector<FileResult> results;
    std::string summary;
  } cases[] = {
      {{}, ""},
      {{ok, ok}, ""},
      // The first failure's reason is not the commonest one.
      {{failed("timed out after 5 s"), ok, failed("unreadable data on page 1"),
        failed("unreadable data on page 1")},
       "3 of 4 files failed; most common reason (2 files): \"unreadable data on page 1\"" + hint},
      // Among equals the earliest; a failure that gave no reason still counts.
      {{failed(""), failed("b")},
       "2 of 2 files failed; most common reason (1 file): \"not converted\"" + hint},
      // A reason that holds a line end stays on its one line.
      {{failed("name already written by /in/a\nb.tif")},
       "1 of 1 file failed; most common reason (1 file): \"name already written by "
       "/in/a\\nb.tif\"" +
           hint},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureSummary(c.results, static_cast<int>(c.results.size()), false), c.summary);
  }
}

}  // namespace
}  // namespace pictorix
