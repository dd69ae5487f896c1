// Bulk imports into the input list: a folder with all its subfolders, or a list file with one
// path per line. The two workers run on their own thread while a front end waits; they report
// through ProgressShare and stop between top-level entries or lines when running is cleared.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "batch/progress_share.h"
#include "input/input_list.h"

namespace pictorix {

// The real folders (device and inode) an import has scanned.
using FolderVisits = std::set<std::pair<dev_t, ino_t>>;

// Offers every file below `folder` (which ends in "/") to AddInputFile, descending into every
// subfolder; returns the number added. It does not look at a stop request. Each real folder is
// scanned once, however many symbolic links lead to it: those in `visited` (when given) are
// skipped, and the ones scanned now are added to it.
int ScanFolder(const InputContext& context, const std::string& folder,
               FolderVisits* visited = nullptr);

// Number of line-feed bytes in the file; 0 when it cannot be opened.
int64_t CountLines(const std::string& path);

// Number of entries directly inside `folder` (files and folders), which is how many steps a
// folder import takes; 0 when it cannot be listed.
int CountFolderEntries(const std::string& folder);

// Imports context.state.importBaseFolder (ending in "/"). The share's index counts the
// top-level entries taken; the number of added files is added to its converted total.
void FolderImportWorker(const InputContext& context, ProgressShare& progress);

// A list line that names nothing the import could find.
struct SkippedListLine {
  int64_t number = 0;  // from 1; blank lines count
  std::string path;    // the line, trimmed of spaces
  int error = 0;       // why looking it up failed (an errno value)
};
using SkippedListLineSink = std::function<void(const SkippedListLine&)>;

// Why the file at `path` must not be read as a list, in a few words; empty when it may (also
// when it cannot be opened: that reads as an empty list). A list is text: a NUL byte after the
// byte-order mark means a binary file or UTF-16 text, and such bytes can happen to spell "/"
// or "." on a line of their own, which would import a whole file system.
std::string ListFileRefusal(const std::string& path);

// Imports the list file named by context.state.inputPath: UTF-8 text, a leading byte-order mark
// skipped, lines ending in LF, CR LF or CR, trimmed of spaces; blank lines and paths that do
// not exist are skipped (each of the latter handed to `skipped`, when given), folders are
// imported with their subfolders. A list that ListFileRefusal refuses imports nothing. The
// share's index counts the lines taken; the number of added files is added to its converted
// total.
void ListImportWorker(const InputContext& context, ProgressShare& progress,
                      const SkippedListLineSink& skipped = {});

}  // namespace pictorix
