// One look at what a name leads to, without opening it, for the Win32 back
// end (paths-win32.cc): the file's ID, times, size, attributes and the
// caller's access, from one call to the system where it has such a call.
#ifndef KONVTAL_PLATFORM_PATH_LOOK_WIN32_H_
#define KONVTAL_PLATFORM_PATH_LOOK_WIN32_H_

#include <cstdint>
#include <string>

namespace konvtal {

namespace os {

// What a look at a name shows.  Times are the system's 100 ns steps since
// 1601; `access` is the caller's access mask to the file.
struct PathLook {
  std::uint64_t fileId = 0;
  std::int64_t lastWriteTime = 0;
  std::int64_t changeTime = 0;
  std::uint64_t size = 0;
  std::uint32_t attributes = 0;
  std::uint32_t access = 0;
};

// Looks at the existing file or folder `name` (in the ANSI code page, as
// CreateFileA takes it).  False when it cannot be looked at, or no such
// call exists; once the system has shown that it lacks the call, false at
// once for the rest of the run.
bool LookAtPath(const std::string& name, PathLook& look);

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_PATH_LOOK_WIN32_H_
