// Linked into the targets that read real files, with -Wl,--wrap=read,
// -Wl,--wrap=pread and -Wl,--wrap=_exit:
//  - every read of the system hands out at most the bytes LimitReads set,
//    as a read may, so that lines cross the ends of many small blocks;
//  - an end of the process by the program itself (its failure test) stops
//    the fuzzer as a broken property, with the input kept, where _exit
//    would end it without a trace.
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"

namespace konvtal {

namespace {
std::size_t readLimit = 0;
}

// The names --wrap gives: __real_read is the system's read, __wrap_read,
// __wrap_pread and __wrap__exit stand in for read, pread and _exit.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __real_read(int fd, void* buffer, std::size_t count);

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __wrap_read(int fd, void* buffer, std::size_t count) {
  if (readLimit != 0 && count > readLimit) count = readLimit;
  return __real_read(fd, buffer, count);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __real_pread(int fd, void* buffer, std::size_t count,
                                off_t offset);

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __wrap_pread(int fd, void* buffer, std::size_t count,
                                off_t offset) {
  if (readLimit != 0 && count > readLimit) count = readLimit;
  return __real_pread(fd, buffer, count, offset);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" [[noreturn]] void __wrap__exit(int status) {
  std::fprintf(stderr, "\n*** the program ended the run, status %d\n", status);
  std::fflush(stderr);
  std::abort();
}

void LimitReads(std::size_t most) { readLimit = most; }

}  // namespace konvtal
