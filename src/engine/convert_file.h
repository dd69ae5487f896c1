// Converting one input file: every selected page of a TIFF through the stages, named and saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/conversion_context.h"
#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// Converts `state.inputPath` (a UTF-8 path, always decoded as TIFF) page by page into output
// files named by the file-name mask. Returns whether the last page that reached the save step
// was saved; false when no page could be read. Sets the per-page fields of `state` (source
// depth, output size and path, and the output depth in automatic mode) and leaves the naming
// counters alone: advancing them is the caller's business.
bool ConvertFile(const Settings& settings, RunState& state, const ConversionContext& context);

// The pages "TIFF Frame Loading" selects from `pageCount` pages, first..last counted from 0:
// 0 all, 1 the first, 2 the middle one (the earlier of two), 3 the last, 4 one drawn from
// `state`'s random source, anything else all.
struct PageRange {
  int first = 0;
  int last = -1;
};
PageRange SelectPages(int32_t pageSelection, int pageCount, RunState& state);

// `path` with "[pageNumber]" inserted so that it begins at character L - E (counted from 1),
// L being the length of `path` in characters and E `extensionLength`: for a name ending in a
// dot and the extension, just before the dot ("scan.jpg" becomes "scan[2].jpg").
std::string InsertPageSuffix(std::string_view path, size_t extensionLength, int pageNumber);

}  // namespace pictorix
