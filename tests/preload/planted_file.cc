// Preloaded into the program under test: just before the program opens the
// name KONVTAL_PLANTED_FILE to create it (as it stands on the command line,
// in the folder the program found for it), or gives a file it made that
// name by a rename or a link, another user (65534) makes a file of that
// name there holding "theirs", once: what the program meets is then not
// what its look before the open saw.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

const uid_t kOtherUser = 65534;

typedef int (*OpenAt)(int, const char*, int, ...);

void PlantBefore(OpenAt real, int folder, const char* path, int flags) {
  static bool planted = false;
  const char* name = getenv("KONVTAL_PLANTED_FILE");
  if (planted || !name || (flags & O_CREAT) == 0 || strcmp(path, name) != 0)
    return;
  planted = true;
  int saved = errno;
  int fd = real(folder, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW |
                                    O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, "theirs", 6) != 6 ||
      fchown(fd, kOtherUser, kOtherUser) != 0)
    abort();
  close(fd);
  errno = saved;
}

int Open(const char* symbol, int folder, const char* path, int flags,
         va_list rest) {
  mode_t mode = (flags & O_CREAT) != 0 ? va_arg(rest, mode_t) : 0;
  OpenAt real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, symbol));
  PlantBefore(real, folder, path, flags);
  return real(folder, path, flags, mode);
}

// Plants before the rename or link of another file to `path`.
void PlantBeforeNaming(int folder, const char* path) {
  OpenAt real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
  PlantBefore(real, folder, path, O_CREAT);
}

}  // namespace

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd,
                         const char* newpath, unsigned int flags) {
  typedef int (*Rename)(int, const char*, int, const char*, unsigned int);
  static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  PlantBeforeNaming(newdirfd, newpath);
  return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

extern "C" int linkat(int olddirfd, const char* oldpath, int newdirfd,
                      const char* newpath, int flags) {
  typedef int (*Link)(int, const char*, int, const char*, int);
  static Link real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "linkat"));
  PlantBeforeNaming(newdirfd, newpath);
  return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  int fd = Open("openat", folder, path, flags, rest);
  va_end(rest);
  return fd;
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  int fd = Open("openat64", folder, path, flags, rest);
  va_end(rest);
  return fd;
}
