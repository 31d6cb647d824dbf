// Where the program's image lies and what its file is called, on Linux:
// the linker's __executable_start and /proc/self/exe.
#include <unistd.h>

#include "platform/process.h"

extern "C" char __executable_start;

namespace konvtal {

namespace os {

std::string_view ProgramFileName() {
  // PATH_MAX; a longer path is cut, and its last part still shows.
  static char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0) return "konvtal";
  const char* end = path + n;
  const char* start = end;
  while (start > path && start[-1] != '/') --start;
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

std::uintptr_t ImageBase() {
  return reinterpret_cast<std::uintptr_t>(&__executable_start);
}

}  // namespace os

}  // namespace konvtal
