// The file system of an open file by Linux's fstatfs and its f_type.
#include <sys/vfs.h>

#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

bool FileSystemType(int fd, std::uint32_t& type) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  type = static_cast<std::uint32_t>(info.f_type);
  return true;
}

}  // namespace os

}  // namespace konvtal
