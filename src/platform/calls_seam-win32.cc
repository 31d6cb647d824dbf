// The calls of win32_calls.h as the test build of KONVTAL.exe makes them:
// the system's own, but for the faults that the environment variable
// KONVTAL_SEAM names, faults that Windows can give and no file system
// under wine does.  KONVTAL_SEAM is a list of words, separated by commas:
//
//   move-gives-80           the first MoveFileA moves nothing and fails
//                           with ERROR_FILE_EXISTS, as some file systems
//                           answer for a new name that is taken
//   write-takes-none        the first WriteFile succeeds having written
//                           none of its bytes
//   create-fails-silently   the first CreateFileA fails and leaves the last
//                           error 0
//   hold-bound=N            a brief hold of a file is waited out for N ms
//
// Without KONVTAL_SEAM these calls are KONVTAL.exe's.
#include <cstdlib>
#include <string>

#include "platform/win32_calls.h"

namespace konvtal {

namespace os {

namespace {

struct Seam {
  bool moveGives80 = false;
  bool writeTakesNone = false;
  bool createFailsSilently = false;
  DWORD holdBound = 2000;
};

Seam ReadSeam() {
  Seam seam;
  char value[512];
  DWORD length = GetEnvironmentVariableA("KONVTAL_SEAM", value, sizeof value);
  if (length == 0 || length >= sizeof value) return seam;
  std::string words(value, length);
  std::string::size_type start = 0;
  while (start <= words.size()) {
    std::string::size_type end = words.find(',', start);
    if (end == std::string::npos) end = words.size();
    std::string word = words.substr(start, end - start);
    const std::string kBound = "hold-bound=";
    if (word == "move-gives-80") seam.moveGives80 = true;
    if (word == "write-takes-none") seam.writeTakesNone = true;
    if (word == "create-fails-silently") seam.createFailsSilently = true;
    if (word.compare(0, kBound.size(), kBound) == 0)
      seam.holdBound = static_cast<DWORD>(
          std::strtoul(word.c_str() + kBound.size(), nullptr, 10));
    start = end + 1;
  }
  return seam;
}

// Read at the first call; each fault is given once, and then spent.
Seam& TheSeam() {
  static Seam seam = ReadSeam();
  return seam;
}

}  // namespace

HANDLE CallCreateFileA(LPCSTR name, DWORD access, DWORD share,
                       LPSECURITY_ATTRIBUTES security, DWORD disposition,
                       DWORD flags, HANDLE model) {
  Seam& seam = TheSeam();
  if (seam.createFailsSilently) {
    seam.createFailsSilently = false;
    SetLastError(ERROR_SUCCESS);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(name, access, share, security, disposition, flags, model);
}

BOOL CallWriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written,
                   LPOVERLAPPED overlapped) {
  Seam& seam = TheSeam();
  if (seam.writeTakesNone) {
    seam.writeTakesNone = false;
    *written = 0;
    return TRUE;
  }
  return WriteFile(handle, bytes, count, written, overlapped);
}

BOOL CallMoveFileA(LPCSTR from, LPCSTR to) {
  Seam& seam = TheSeam();
  if (seam.moveGives80) {
    seam.moveGives80 = false;
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  return MoveFileA(from, to);
}

DWORD BriefHoldBound() { return TheSeam().holdBound; }

}  // namespace os

}  // namespace konvtal
