// Large pages for a table read and written at random, where the system
// lets a program ask for them (Linux's madvise).
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include "platform/process.h"

namespace konvtal {

namespace os {

void PreferLargePages(void* start, std::size_t bytes) {
  // Only the whole large pages within the range can be asked for.
  const std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  std::uintptr_t from = reinterpret_cast<std::uintptr_t>(start);
  std::uintptr_t first = (from + kLargePage - 1) & ~(kLargePage - 1);
  std::uintptr_t end = (from + bytes) & ~(kLargePage - 1);
  if (end > first)
    madvise(reinterpret_cast<void*>(first),  // NOLINT(performance-no-int-to-ptr)
            end - first, MADV_HUGEPAGE);
}

}  // namespace os

}  // namespace konvtal
