// Memory for what the program keeps only to go faster: the copy of the name
// file and the index over it.  The program's other allocations end the run
// with "Out of memory." where the system has none to give; these throw
// std::bad_alloc to their caller instead, which goes on without the copy or
// the index, as the run would without them.
#ifndef KONVTAL_NAMES_CACHE_MEMORY_H_
#define KONVTAL_NAMES_CACHE_MEMORY_H_

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace konvtal {

// The bytes that CacheAllocator holds now, and the most it held since
// `peak` was last set to `held`: what the resource fuzzer checks the
// cache's bounds against.  Only the program's first thread allocates here:
// the second thread of an index's build works in memory given to it.
struct CacheMeter {
  static inline std::size_t held = 0;
  static inline std::size_t peak = 0;
};

// An allocator that never calls the new handler: malloc, and std::bad_alloc
// where it gives nothing.
template <typename T>
struct CacheAllocator {
  typedef T value_type;
  CacheAllocator() = default;
  // The allocator requirements ask for a converting constructor that is not
  // explicit, and for allocate and deallocate as members.
  template <typename U>
  // cppcheck-suppress noExplicitConstructor
  CacheAllocator(const CacheAllocator<U>& /*other*/) noexcept {}
  // cppcheck-suppress functionStatic
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* memory = std::malloc(n * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    CacheMeter::held += n * sizeof(T);
    if (CacheMeter::held > CacheMeter::peak) CacheMeter::peak = CacheMeter::held;
    return static_cast<T*>(memory);
  }
  // cppcheck-suppress functionStatic
  void deallocate(T* memory, std::size_t count) noexcept {
    CacheMeter::held -= count * sizeof(T);
    std::free(memory);
  }
};

template <typename T, typename U>
bool operator==(const CacheAllocator<T>& /*first*/,
                const CacheAllocator<U>& /*second*/) {
  return true;
}
template <typename T, typename U>
bool operator!=(const CacheAllocator<T>& /*first*/,
                const CacheAllocator<U>& /*second*/) {
  return false;
}

template <typename T>
using CacheVector = std::vector<T, CacheAllocator<T>>;

}  // namespace konvtal

#endif  // KONVTAL_NAMES_CACHE_MEMORY_H_
