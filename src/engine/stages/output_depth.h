// The last stage before saving: bring the image to the depth the output format takes.
#pragma once

#include "engine/bitmap.h"
#include "engine/run_state.h"

namespace pictorix {

// The depth OutputDepthStage brings a page loaded at `sourceDepth` bits per pixel to.
int OutputDepthFor(const RunState& state, int sourceDepth);

// Converts to the run's output depth. In automatic mode the depth is chosen per page from the
// format's allowed depths by the depth the page had when loaded (the first allowed depth at
// least that deep, else the deepest) and stored in `state` as the output depth. A depth no
// conversion exists for yields null, so that page's save fails.
Bitmap OutputDepthStage(Bitmap image, RunState& state);

}  // namespace pictorix
