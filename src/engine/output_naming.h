// Output file names from the file-name mask, and the same token language for watermark texts.
//
// Tokens: %filename% %filename[u]% %filename[l]% %filename[t]% %ext% %ext[u]% %ext[t]% %yyyy%
// %mm% %dd% %hh% %ii% %ss% %bpp% %width% %height% %rnd% %n%. Each occurrence is replaced
// regardless of letter case, in one pass from left to right; the text a token inserts (a file
// name holding "%n%") is never expanded again.
#pragma once

#include <string>

#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// Output folder, then the input's relative subfolder when "Keep Subfolders" is on, then the
// expanded file-name mask.
std::string BuildOutputPath(const Settings& settings, const RunState& state);

// Why the page may not be written to `target`, the output path the mask gave it (page number
// included); empty when it may. Whatever the mask, its tokens or the kept subfolder spell, the
// path must lie inside the output folder: a profile or settings file handed to a user must not
// be able to write elsewhere. Nor may the name look like one of the program's temporary files,
// which a later run into the folder would remove as left over.
std::string OutputPathProblem(const Settings& settings, const RunState& state,
                              const std::string& target);

// The "Filename Mask" in lower case with its tokens expanded; an empty mask is
// "%filename%.%ext%". Lower-casing first means only the tokens decide the case of the result.
std::string ExpandFilenameMask(const Settings& settings, const RunState& state);

// Whether the mask names a file by what is known only while the run converts: "%width%",
// "%height%", "%bpp%", "%rnd%", or "%n%", which counts the files converted before it.
bool MaskNamesAfterConverting(const Settings& settings);

// BuildOutputPath before converting: "%width%", "%height%", "%bpp%" and "%rnd%" stay as written.
std::string BuildPlannedOutputPath(const Settings& settings, const RunState& state);

// True when the mask's names follow from the input list alone: its tokens are only the input's
// file name, the output extension and "%n%", not the page's size or depth, the clock or "%rnd%".
bool NamesFollowFromList(const Settings& settings);

// The watermark "Text" with its tokens expanded; fixed text keeps its case, and a text with
// fewer than two "%" is returned as it is.
std::string ExpandWatermarkText(const Settings& settings, const RunState& state);

}  // namespace pictorix
