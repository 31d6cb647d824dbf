// Preloaded into the program under test: the reads of the file whose name
// (its last part) is KONVTAL_READS_FILE go as KONVTAL_READS says:
//   one-byte     every read gives at most one byte, as a slow pipe may
//   fail-from=N  a read that starts at offset N or later fails with EIO
//   bad-from=N   as fail-from, and a read that starts before N gives the
//                bytes before N only, as a disk whose bad sector begins there
// Reads of every other file are left alone.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool IsTheFile(int fd) {
  const char* wanted = getenv("KONVTAL_READS_FILE");
  if (wanted == nullptr) return false;
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  int saved = errno;
  ssize_t length = readlink(link, target, sizeof target - 1);
  errno = saved;
  if (length <= 0) return false;
  target[length] = '\0';
  const char* last = strrchr(target, '/');
  return strcmp(last != nullptr ? last + 1 : target, wanted) == 0;
}

// How a read of `count` bytes at `offset` goes: false when it fails;
// `count` is cut to what it may give.
bool Allowed(off_t offset, size_t& count) {
  const char* how = getenv("KONVTAL_READS");
  if (how == nullptr) return true;
  if (strcmp(how, "one-byte") == 0) {
    if (count > 1) count = 1;
    return true;
  }
  if (strncmp(how, "fail-from=", 10) == 0 && offset >= atoll(how + 10)) {
    errno = EIO;
    return false;
  }
  if (strncmp(how, "bad-from=", 9) == 0) {
    off_t bad = atoll(how + 9);
    if (offset >= bad) {
      errno = EIO;
      return false;
    }
    if (count > static_cast<size_t>(bad - offset))
      count = static_cast<size_t>(bad - offset);
  }
  return true;
}

typedef ssize_t (*Read)(int, void*, size_t);
typedef ssize_t (*ReadAt)(int, void*, size_t, off_t);

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  if (IsTheFile(fd)) {
    int saved = errno;
    off_t offset = lseek(fd, 0, SEEK_CUR);
    errno = saved;
    if (!Allowed(offset < 0 ? 0 : offset, count)) return -1;
  }
  return real(fd, buffer, count);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static ReadAt real = reinterpret_cast<ReadAt>(dlsym(RTLD_NEXT, "pread"));
  if (IsTheFile(fd) && !Allowed(offset, count)) return -1;
  return real(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  static ReadAt real = reinterpret_cast<ReadAt>(dlsym(RTLD_NEXT, "pread64"));
  if (IsTheFile(fd) && !Allowed(offset, count)) return -1;
  return real(fd, buffer, count, offset);
}
