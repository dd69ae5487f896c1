// How the C library's allocator treats the large blocks that bitmaps take.
#pragma once

#include <string>

namespace pictorix {

// By default glibc gives every block of more than a few megabytes its own mapping and hands it
// back to the system when it is freed, so each page of each file faults its memory in afresh,
// a zeroed page at a time. Converting one file after another allocates blocks of the same few
// sizes over and over; keeping them in the heap for reuse makes a conversion up to twice as
// fast and changes no output byte. Only blocks above 1 GiB still get a mapping of their own.
// Call once, early, in every process that holds bitmaps.
void KeepBitmapMemoryForReuse();

// The value of GLIBC_TUNABLES for a process started to convert, given this process's value
// (null when unset): the same, asking glibc in addition to back its heap with transparent huge
// pages where the system allows them on request. Memory that is new to the process then
// faults in 2 MiB at a time instead of 4 KiB, which takes a quarter off converting a large
// page and changes no output byte. glibc reads it only when a program starts, hence for the
// processes this one starts.
std::string TunablesForConversion(const char* inherited);

}  // namespace pictorix
