// How a conversion run uses its helper processes. Zero everywhere means: decide from the machine
// and the files.
#pragma once

#include <cstdint>

namespace pictorix {

struct HelperOptions {
  int32_t jobs = 0;                // helpers converting at once; 0: one per processor core
  int32_t fileTimeoutSeconds = 0;  // per file; 0: several minutes, more for larger files
  // Per helper, for converting, beyond what the program itself occupies; 0: the machine's
  // memory shared by the helpers.
  int32_t memoryLimitMb = 0;
};

// The largest "--jobs" value accepted; more helpers than this only cost memory.
inline constexpr int32_t kMaxJobs = 256;

}  // namespace pictorix
