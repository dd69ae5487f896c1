// Output file names from the file-name mask, and the same token language for watermark texts.
//
// Tokens, expanded in this order: %filename% %filename[u]% %filename[l]% %filename[t]% %ext%
// %ext[u]% %ext[t]% %yyyy% %mm% %dd% %hh% %ii% %ss% %bpp% %width% %height% %rnd% %n%.
// Each token replaces every occurrence regardless of letter case, and a value inserted for an
// earlier token is searched for the later ones too.
#pragma once

#include <string>

#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// Output folder, then the input's relative subfolder when "Keep Subfolders" is on, then the
// expanded file-name mask.
std::string BuildOutputPath(const Settings& settings, const RunState& state);

// The "Filename Mask" in lower case with its tokens expanded; an empty mask is
// "%filename%.%ext%". Lower-casing first means only the tokens decide the case of the result.
std::string ExpandFilenameMask(const Settings& settings, const RunState& state);

// The watermark "Text" with its tokens expanded; fixed text keeps its case, and a text with
// fewer than two "%" is returned as it is.
std::string ExpandWatermarkText(const Settings& settings, const RunState& state);

}  // namespace pictorix
