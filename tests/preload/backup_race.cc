// Preloaded into the program under test: another process acts on the name
// of the earlier output file at the moment the backup renames it, as
// KONVTAL_BACKUP_RACE says:
//   remove  the file is removed just before the rename
//   take    just after a rename that succeeded, a new file takes the old
//           name, holding the bytes "taken"
//   write   just before the rename, another run opens the file and, where
//           it can take a write lock on it, writes "written" over it
//   relink  where the rename is a link and an unlink: just after the link,
//           a new file holding "taken" is renamed over the old name
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// The backup's rename or link is the run's first: the other process acts
// at that one only, not where the new output is named after it.
bool Race(const char* what, bool& acted) {
  const char* race = getenv("KONVTAL_BACKUP_RACE");
  if (acted || !race || strcmp(race, what) != 0) return false;
  acted = true;
  return true;
}

// Writes `bytes` into a new file `name` of the folder `folder`.
void MakeFile(int folder, const char* name, const char* bytes) {
  int fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return;
  size_t size = strlen(bytes);
  if (write(fd, bytes, size) != static_cast<ssize_t>(size)) abort();
  close(fd);
}

// Another run that writes the file: it may only once no other open of the
// file holds a lock on it, as the program's own sharing rule says.
void WriteUnlessLocked(int folder, const char* name) {
  int fd = openat(folder, name, O_WRONLY | O_NONBLOCK);
  if (fd < 0) return;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
    if (ftruncate(fd, 0) != 0 || write(fd, "written", 7) != 7) abort();
  }
  close(fd);
}

}  // namespace

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd,
                         const char* newpath, unsigned int flags) {
  typedef int (*Rename)(int, const char*, int, const char*, unsigned int);
  static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  static bool acted = false;
  int saved = errno;
  if (Race("remove", acted)) unlinkat(olddirfd, oldpath, 0);
  if (Race("write", acted)) WriteUnlessLocked(olddirfd, oldpath);
  errno = saved;
  int result = real(olddirfd, oldpath, newdirfd, newpath, flags);
  if (result == 0 && Race("take", acted)) {
    saved = errno;
    MakeFile(olddirfd, oldpath, "taken");
    errno = saved;
  }
  return result;
}

extern "C" int linkat(int olddirfd, const char* oldpath, int newdirfd,
                      const char* newpath, int flags) {
  typedef int (*Link)(int, const char*, int, const char*, int);
  static Link real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "linkat"));
  static bool acted = false;
  int result = real(olddirfd, oldpath, newdirfd, newpath, flags);
  if (result == 0 && Race("relink", acted)) {
    int saved = errno;
    char newcomer[4096];
    snprintf(newcomer, sizeof newcomer, "%s.newcomer", oldpath);
    MakeFile(olddirfd, newcomer, "taken");
    renameat(olddirfd, newcomer, olddirfd, oldpath);
    errno = saved;
  }
  return result;
}
