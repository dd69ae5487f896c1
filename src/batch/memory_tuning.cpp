#include "batch/memory_tuning.h"

#include <malloc.h>

namespace pictorix {

void KeepBitmapMemoryForReuse() {
  constexpr int kGiB = 1 << 30;
  mallopt(M_MMAP_THRESHOLD, kGiB);
  // Freed memory at the top of the heap is kept up to the same amount instead of being
  // returned and faulted in again for the next page.
  mallopt(M_TRIM_THRESHOLD, kGiB);
}

std::string TunablesForConversion(const char* inherited) {
  std::string tunables = inherited != nullptr ? inherited : "";
  // Whoever set the huge-page tunable already has the last word.
  if (tunables.find("glibc.malloc.hugetlb") != std::string::npos) return tunables;
  if (!tunables.empty()) tunables += ':';
  return tunables + "glibc.malloc.hugetlb=1";
}

}  // namespace pictorix
