// File times in whole seconds, where stat has no st_mtim and st_ctim: the
// times then look as those of a file system that keeps whole seconds.
#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

std::int64_t ModifiedNanoseconds(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtime) * 1000000000;
}

std::int64_t ChangedNanoseconds(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_ctime) * 1000000000;
}

}  // namespace os

}  // namespace konvtal
