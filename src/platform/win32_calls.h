// The few system calls of the Win32 back end that its test build can make
// fail as no file system under wine does.  KONVTAL.exe passes them straight
// to the system (calls-win32.cc); the test build links a seam in their
// place (calls_seam-win32.cc), which gives the faults that the environment
// variable KONVTAL_SEAM names and passes every other call on.  CMake
// chooses the file for each program.  Included by the Win32 back end's
// own files only.
#ifndef KONVTAL_PLATFORM_WIN32_CALLS_H_
#define KONVTAL_PLATFORM_WIN32_CALLS_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace konvtal {

namespace os {

// CreateFileA, WriteFile and MoveFileA, with the system's contracts.
HANDLE CallCreateFileA(LPCSTR name, DWORD access, DWORD share,
                       LPSECURITY_ATTRIBUTES security, DWORD disposition,
                       DWORD flags, HANDLE model);
BOOL CallWriteFile(HANDLE handle, LPCVOID bytes, DWORD count,
                   LPDWORD written, LPOVERLAPPED overlapped);
BOOL CallMoveFileA(LPCSTR from, LPCSTR to);

// How long, in milliseconds, an open for writing or a rename that another
// program's hold of the file refuses is tried again: 2 s, as robust
// Windows tools wait; the test build's seam may be told another bound.
DWORD BriefHoldBound();

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_WIN32_CALLS_H_
