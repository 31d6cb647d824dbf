// Reading, writing, emptying and closing an open file in the Win32 back
// end.
#include "platform/files.h"
#include "platform/win32_calls.h"
#include "platform/win32_internal.h"

namespace konvtal {

namespace os {

namespace {

// The largest count one ReadFile or WriteFile call takes.
DWORD ChunkSize(std::size_t count) {
  const DWORD kLargest = 1u << 30;
  return count < kLargest ? static_cast<DWORD>(count) : kLargest;
}

}  // namespace

int Read(FileHandle handle, char* buffer, std::size_t capacity,
         std::size_t& got) {
  CountCall();
  got = 0;
  DWORD read = 0;
  if (!ReadFile(ToHandle(handle), buffer, ChunkSize(capacity), &read,
                nullptr)) {
    int code = CodeFromLastError();
    return code == ERROR_BROKEN_PIPE ? 0 : code;
  }
  got = read;
  return 0;
}

int ReadAt(FileHandle handle, std::uint64_t offset, char* buffer,
           std::size_t capacity, std::size_t& got) {
  CountCall();
  got = 0;
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  if (!ReadFile(ToHandle(handle), buffer, ChunkSize(capacity), &read, &at)) {
    int code = CodeFromLastError();
    return code == ERROR_HANDLE_EOF ? 0 : code;
  }
  got = read;
  return 0;
}

int ReadAtKeepingPlace(FileHandle handle, std::uint64_t offset, char* buffer,
                       std::size_t capacity, std::size_t& got,
                       bool& placeLost) {
  // A read at an offset of a handle opened for synchronous reads moves its
  // file pointer: it is put back.
  LARGE_INTEGER none = {};
  LARGE_INTEGER place = {};
  got = 0;
  placeLost = false;
  if (!SetFilePointerEx(ToHandle(handle), none, &place, FILE_CURRENT))
    return CodeFromLastError();
  int code = ReadAt(handle, offset, buffer, capacity, got);
  if (!SetFilePointerEx(ToHandle(handle), place, nullptr, FILE_BEGIN)) {
    placeLost = true;
    return CodeFromLastError();
  }
  return code;
}

int Write(FileHandle handle, const char* bytes, std::size_t count) {
  CountCall();
  while (count > 0) {
    DWORD written = 0;
    if (!CallWriteFile(ToHandle(handle), bytes, ChunkSize(count), &written,
                       nullptr))
      return CodeFromLastError();
    // A disk that takes no more bytes may say so by taking none.
    if (written == 0) return ERROR_DISK_FULL;
    bytes += written;
    count -= written;
  }
  return 0;
}

int EmptyOpenFile(FileHandle handle) {
  CountCall();
  // The standard output goes on from where it stands.
  if (WritesThroughStandardOutput(handle) ||
      GetFileType(ToHandle(handle)) != FILE_TYPE_DISK)
    return 0;
  // A file that holds no byte has nothing to empty.  (wine, asked to set
  // the end where it already is, writes a byte there first, which a full
  // disk refuses.)
  LARGE_INTEGER start = {};
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(ToHandle(handle), &size)) return CodeFromLastError();
  if (size.QuadPart == 0) return 0;
  if (!SetFilePointerEx(ToHandle(handle), start, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(ToHandle(handle)))
    return CodeFromLastError();
  return 0;
}

int Close(FileHandle handle) {
  CountCall();
  ForgetThroughOutput(handle);
  ForgetHeld(handle);
  return CloseHandle(ToHandle(handle)) ? 0 : CodeFromLastError();
}

}  // namespace os

}  // namespace konvtal
