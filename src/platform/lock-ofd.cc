// Whole-file locks on open file descriptions (Linux's F_OFD_SETLK).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

LockResult LockWholeFile(int fd, bool writing) {
  // Zeroed l_start and l_len reach to the file's end, however it grows; l_pid must be 0 for
  // F_OFD_SETLK.
  struct flock lock = {};
  lock.l_type = writing ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return LockResult::kTaken;
  if (errno == EAGAIN || errno == EACCES) return LockResult::kRefused;
  return LockResult::kUnsupported;
}

bool LockedByAnother(int fd) {
  struct flock lock = {};
  // A write lock conflicts with read and write locks alike.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // F_OFD_GETLK takes nothing: it sets F_UNLCK when no lock conflicts. A failed call also gives
  // false.
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace os

}  // namespace konvtal
