// Preloaded into the program under test: renameat2 fails with EINVAL, as on
// a file system that has no RENAME_NOREPLACE, so that the program's other
// way of renaming without replacing is the one taken.
#include <errno.h>

extern "C" int renameat2(int /*olddirfd*/, const char* /*oldpath*/,
                         int /*newdirfd*/, const char* /*newpath*/,
                         unsigned int /*flags*/) {
  errno = EINVAL;
  return -1;
}
