// A file without a name from Linux's O_TMPFILE; O_EXCL keeps any link from
// giving it one later.
#include <fcntl.h>

#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

int OpenUnnamedFileIn(const char* folder) {
  return open(folder, O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
}

}  // namespace os

}  // namespace konvtal
