// File times to the nanosecond: st_mtim and st_ctim of POSIX.1-2008.
#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

std::int64_t ModifiedNanoseconds(const struct stat& info) {
  return Nanoseconds(info.st_mtim);
}

std::int64_t ChangedNanoseconds(const struct stat& info) {
  return Nanoseconds(info.st_ctim);
}

}  // namespace os

}  // namespace konvtal
