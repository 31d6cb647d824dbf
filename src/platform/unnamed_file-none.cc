// A system that makes no file without a name: the back end names one and
// removes the name at once (open-posix.cc).
#include <cerrno>

#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

int OpenUnnamedFileIn(const char* /*folder*/) {
  errno = EOPNOTSUPP;
  return -1;
}

}  // namespace os

}  // namespace konvtal
