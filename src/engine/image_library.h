// Process-wide set-up of FreeImage and libtiff.
#pragma once

#include <cstdint>

namespace pictorix {

// Silences libtiff's error and warning output (dozens of unknown-tag lines per page), counting
// its errors, and routes FreeImage's messages into a per-thread count instead of stderr. The
// handlers are process-wide: call this once from the main thread before any image work. Later calls
// do nothing.
void InitialiseImageLibraries();

// How many messages FreeImage has raised on the calling thread so far. Comparing the count
// before and after a load tells whether the decoder complained about the data.
uint64_t ImageLibraryMessageCount();

// How many errors libtiff has raised on the calling thread about data it could not read (a
// strip cut short, a corrupt code stream). Warnings and questions about unknown tags are not
// counted: files that decode correctly raise those too.
uint64_t ImageLibraryDataErrorCount();

}  // namespace pictorix
