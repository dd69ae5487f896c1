// How the C library's allocator treats the large blocks that bitmaps take.
#pragma once

namespace pictorix {

// By default glibc gives every block of more than a few megabytes its own mapping and hands it
// back to the system when it is freed, so each page of each file faults its memory in afresh,
// a zeroed page at a time. Converting one file after another allocates blocks of the same few
// sizes over and over; keeping them in the heap for reuse makes a conversion up to twice as
// fast and changes no output byte. Only blocks above 1 GiB still get a mapping of their own.
// Call once, early, in every process that holds bitmaps.
void KeepBitmapMemoryForReuse();

}  // namespace pictorix
