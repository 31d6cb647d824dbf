// Preloaded into the program under test: another process acts on the name
// of the earlier output file at the moment the backup renames it, as
// KONVTAL_BACKUP_RACE says:
//   remove  the file is removed just before the rename
//   take    just after a rename that succeeded, a new file takes the old
//           name, holding the bytes "taken"
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool Race(const char* what) {
  const char* race = getenv("KONVTAL_BACKUP_RACE");
  return race && strcmp(race, what) == 0;
}

}  // namespace

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd,
                         const char* newpath, unsigned int flags) {
  typedef int (*Rename)(int, const char*, int, const char*, unsigned int);
  static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  if (Race("remove")) unlinkat(olddirfd, oldpath, 0);
  int result = real(olddirfd, oldpath, newdirfd, newpath, flags);
  if (result == 0 && Race("take")) {
    int saved = errno;
    int fd = openat(olddirfd, oldpath, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      if (write(fd, "taken", 5) != 5) abort();
      close(fd);
    }
    errno = saved;
  }
  return result;
}
