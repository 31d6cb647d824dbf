// Preloaded into the program under test: another run's backup step comes
// the moment a file named KONVTAL_CREATION_RACE (the last part of the name)
// appears, by an open that creates it or by a link that gives it its name.
// As that step does, it opens the file, takes a read lock on it, and where
// the lock is granted and no other open holds one for writing, renames the
// file to the name with "_2" added; then it lets the file go.  A program
// that lets its new output be seen before it holds it loses that output.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

typedef int (*Open)(int, const char*, int, ...);

Open RealOpen() {
  static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "openat"));
  return real;
}

bool Watched(const char* name) {
  const char* watched = getenv("KONVTAL_CREATION_RACE");
  return watched != nullptr && name != nullptr && strcmp(name, watched) == 0;
}

// The other run's backup of `name` in the folder `folder`.
void BackUpAsAnotherRun(int folder, const char* name) {
  int saved = errno;
  int fd = RealOpen()(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    struct flock writer = {};
    writer.l_type = F_WRLCK;
    writer.l_whence = SEEK_SET;
    // Both kinds of lock, as a run of either build of the program takes.
    if (flock(fd, LOCK_SH | LOCK_NB) == 0 &&
        fcntl(fd, F_OFD_SETLK, &lock) == 0 &&
        fcntl(fd, F_OFD_GETLK, &writer) == 0 && writer.l_type == F_UNLCK) {
      char moved[4096];
      snprintf(moved, sizeof moved, "%s_2", name);
      renameat2(folder, name, folder, moved, RENAME_NOREPLACE);
    }
    close(fd);
  }
  errno = saved;
}

}  // namespace

extern "C" int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  int fd = RealOpen()(dirfd, path, flags, mode);
  if (fd >= 0 && (flags & O_CREAT) != 0 && Watched(path))
    BackUpAsAnotherRun(dirfd, path);
  return fd;
}

extern "C" int linkat(int olddirfd, const char* oldpath, int newdirfd,
                      const char* newpath, int flags) {
  typedef int (*Link)(int, const char*, int, const char*, int);
  static Link real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "linkat"));
  int result = real(olddirfd, oldpath, newdirfd, newpath, flags);
  if (result == 0 && Watched(newpath)) BackUpAsAnotherRun(newdirfd, newpath);
  return result;
}
