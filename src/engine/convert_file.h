// Converting one input file: every selected page of a TIFF through the stages, named and saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/bitmap.h"
#include "engine/conversion_context.h"
#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// Converts `state.inputPath` (a UTF-8 path, always decoded as TIFF) page by page into output
// files named by the file-name mask. Returns whether every selected page was written; the pages
// that were written stay when another fails, and state.failureReason says why it failed. Sets the
// per-page fields of `state` (source depth, output size and path, and the output depth in automatic
// mode) and leaves the naming counters alone: advancing them is the caller's business.
bool ConvertFile(const Settings& settings, RunState& state, const ConversionContext& context);

// What a page's output name depends on that only converting the page tells.
struct PageFacts {
  int pageNumber = 1;     // counted from 1
  bool numbered = false;  // the name carries "[pageNumber]" (all pages of a multi-page file)
  int32_t width = 0;      // after the resize stage ("%width%", "%height%")
  int32_t height = 0;
  int32_t outputDepth = 0;  // after the output-depth stage ("%bpp%")
};

// A page that reached the save step: the finished bitmap, or, for a page streamed from its strips
// straight into the output format, the temporary file in the output folder that already holds
// it. A saver that keeps the temporary file takes it (clears `encoded`); one left is removed.
struct FinishedPage {
  Bitmap image;
  std::string encoded;
  bool Ready() const { return image || !encoded.empty(); }
};

// A temporary file in the folder of `finalPath` holding `page` in the output format: the
// streamed page's own (taken from it), or the bitmap saved with `formatId` and `saveFlags`.
// Empty when that failed, with `error` (when given) saying why.
std::string TemporaryFor(FinishedPage& page, int32_t formatId, int32_t saveFlags,
                         const std::string& finalPath, std::string* error = nullptr);

// Receives each finished page that reached the save step (not Ready() when it could not be
// brought to the output format); returns whether it was saved.
using PageSaver =
    std::function<bool(FinishedPage& finished, const PageFacts& page, RunState& state)>;

// ConvertFile without the naming and saving: every selected page through the stages, each
// finished page handed to `save` (nothing Ready() when the page could not be brought to the
// output format, with the reason already set). Returns true when every selected page was saved;
// else state.failureReason names the first failure: a page refused before decoding (unsupported
// compression, truncated data, over the memory limit), unreadable data, or what `save` set
// there. This lets a page be written somewhere first and named later, by whoever
// knows the naming counters at that moment.
bool ConvertPages(const Settings& settings, RunState& state, const ConversionContext& context,
                  const PageSaver& save);

// Names a page exactly as ConvertFile does: records its size and depth in `state` (the values
// the "%width%", "%height%" and "%bpp%" tokens read), sets state.outputPath from the file-name
// mask and the counters `state` holds now, and returns the path to save the page under, with
// its page number when it has one.
std::string NameOutputPage(const Settings& settings, RunState& state, const PageFacts& page);

// Whether a page may be written to `target`: false, with state.failureReason saying why, when
// the path is not one the mask may give (OutputPathProblem), or when `target` was written
// earlier in this run for another input (naming that input): within one run no output replaces
// another output of the same run. Outputs of earlier runs are replaced as usual.
bool OutputNameAllowed(const Settings& settings, RunState& state, const std::string& target);
// Moves a page's finished temporary file to `target` as "Existing Outputs" asks (replacing a
// file of that name, or beside it under a numbered name) and notes the name it got; false, with
// state.failureReason saying why, when it could not.
bool PlaceOutputPage(const Settings& settings, RunState& state, const std::string& temporary,
                     const std::string& target);
// Notes `target` as written for the input in hand (state.savedOutputs and the run's names).
void RecordOutputName(RunState& state, const std::string& target);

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
// The path InsertPageSuffix made `path` from, when it could have: "scan[2].jpg" comes from
// "scan.jpg"; nothing for a path without "[digits]" at that place.
std::optional<std::string> RemovePageSuffix(std::string_view path, size_t extensionLength);

}  // namespace pictorix
