// The calls of win32_calls.h as KONVTAL.exe makes them: the system's own.
#include "platform/win32_calls.h"

namespace konvtal {

namespace os {

HANDLE CallCreateFileA(LPCSTR name, DWORD access, DWORD share,
                       LPSECURITY_ATTRIBUTES security, DWORD disposition,
                       DWORD flags, HANDLE model) {
  return CreateFileA(name, access, share, security, disposition, flags, model);
}

BOOL CallWriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written,
                   LPOVERLAPPED overlapped) {
  return WriteFile(handle, bytes, count, written, overlapped);
}

BOOL CallMoveFileA(LPCSTR from, LPCSTR to) { return MoveFileA(from, to); }

DWORD BriefHoldBound() { return 2000; }

}  // namespace os

}  // namespace konvtal
