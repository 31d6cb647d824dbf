// Whole-file locks by flock, which the BSDs and Linux give to the open file
// description as F_OFD_SETLK does: a file system that serves it by record
// locks of the process instead (Linux's NFS client) lets two opens in this
// process share a file that only one of them may hold.
#include <sys/file.h>

#include <cerrno>

#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

LockResult LockWholeFile(int fd, bool writing) {
  if (flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
    return LockResult::kTaken;
  if (errno == EWOULDBLOCK) return LockResult::kRefused;
  return LockResult::kUnsupported;
}

bool LockedByAnother(int fd) {
  // flock cannot ask without taking: a lock no other lock may share is
  // refused exactly while another open holds one.
  return flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace os

}  // namespace konvtal
