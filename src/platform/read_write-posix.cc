// Reading, writing, emptying and closing an open file in the POSIX back
// end.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/errno_codes.h"
#include "platform/files.h"
#include "platform/posix_internal.h"

namespace konvtal {

namespace os {

int Read(FileHandle handle, char* buffer, std::size_t capacity,
         std::size_t& got) {
  CountCall();
  got = 0;
  for (;;) {
    ssize_t n = read(static_cast<int>(handle), buffer, capacity);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE) return 0;
    return CodeFromErrno(errno);
  }
}

int ReadAt(FileHandle handle, std::uint64_t offset, char* buffer,
           std::size_t capacity, std::size_t& got) {
  CountCall();
  got = 0;
  for (;;) {
    ssize_t n = pread(static_cast<int>(handle), buffer, capacity,
                      static_cast<off_t>(offset));
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno == EINTR) continue;
    return CodeFromErrno(errno);
  }
}

int ReadAtKeepingPlace(FileHandle handle, std::uint64_t offset, char* buffer,
                       std::size_t capacity, std::size_t& got,
                       bool& placeLost) {
  placeLost = false;  // pread moves nothing
  return ReadAt(handle, offset, buffer, capacity, got);
}

int Write(FileHandle handle, const char* bytes, std::size_t count) {
  CountCall();
  while (count > 0) {
    ssize_t n = write(static_cast<int>(handle), bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CodeFromErrno(errno);
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

int EmptyOpenFile(FileHandle handle) {
  CountCall();
  int fd = static_cast<int>(handle);
  if (WritesThroughStandardOutput(handle)) return EmptyThroughDescriptor(fd);
  struct stat info;
  if (fstat(fd, &info) != 0) return CodeFromErrno(errno);
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return 0;
  return ftruncate(fd, 0) == 0 ? 0 : CodeFromErrno(errno);
}

int Close(FileHandle handle) {
  CountCall();
  int fd = static_cast<int>(handle);
  ForgetHeld(fd);
  CloseHolderOf(fd);
  return close(fd) == 0 ? 0 : CodeFromErrno(errno);
}

}  // namespace os

}  // namespace konvtal
