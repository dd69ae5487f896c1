// Process-wide set-up of FreeImage and libtiff.
#pragma once

#include <cstdint>

namespace pictorix {

// Silences libtiff's error and warning output (dozens of unknown-tag lines per page) and routes
// FreeImage's messages into a per-thread count instead of stderr. The handlers are process-wide:
// call this once from the main thread before any image work. Later calls do nothing.
void InitialiseImageLibraries();

// How many messages FreeImage has raised on the calling thread so far. Comparing the count
// before and after a load tells whether the decoder complained about the data.
uint64_t ImageLibraryMessageCount();

}  // namespace pictorix
