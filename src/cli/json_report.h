// The report a console run writes for scripts: JSON Lines, one object per input file in the
// order the files are committed, each written and flushed as its file is, so that a run cut
// short leaves a valid report of what it finished; then one summary object.
//
// Per file: {"input", "status" ("converted", "failed" or "skipped"), "reason" (null unless
// failed), "pages" (output pages), "outputs", "bytes_read", "bytes_written", "ms"}; a dry run
// adds "dry_run": true. Paths are UTF-8 text; a path that is not valid UTF-8 shows each stray
// byte as U+FFFD and comes exactly, as base64 of its bytes, in "input_base64" or, for outputs,
// "outputs_base64" (one entry per output, null for the names that are valid).
// Summary: {"summary": true, "files", "converted", "failed", "skipped", "exit_status"}.
#pragma once

#include <string>
#include <string_view>

#include "batch/progress_share.h"

namespace pictorix {

// `text` as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);
std::string Base64(std::string_view bytes);

std::string ReportFileLine(const FileResult& result, bool dryRun = false);

struct ReportCounts {
  int files = 0;
  int converted = 0;
  int failed = 0;
  int skipped = 0;
  int exitStatus = 0;
};
std::string ReportSummaryLine(const ReportCounts& counts);

// Where the lines go: a file, created or emptied, or standard output for "-".
class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // False, with `error` saying why, when the file cannot be written.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return fd_ >= 0; }
  // Writes one line in a single write, so that a reader never sees half of it.
  void Write(std::string_view line);

 private:
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace pictorix
