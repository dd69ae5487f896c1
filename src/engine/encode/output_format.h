// The output format of a run: FreeImage format id, depth and save flags, fixed once before the
// worker starts.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// Records `extension` (lower case) in `state` with its format id from the catalogue (-1 when
// the catalogue has none), the format's "<EXT> BPP" setting as the output depth (0 means
// automatic) and the save flags.
void PrepareOutputFormat(const Settings& settings, RunState& state, std::string_view extension);

// The FreeImage save flags that the per-format output settings ask for; 0 for formats without
// options and for unknown extensions.
int32_t SaveFlagsFor(const Settings& settings, std::string_view extension);

}  // namespace pictorix
