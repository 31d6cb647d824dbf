// Preloaded into the program under test: every lock on an open file
// description, and every flock, fails with ENOLCK, as on a file system that
// takes no locks (some network file systems), so that the program's own
// table of what it holds is all that keeps its sharing rule.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

namespace {

typedef int (*Fcntl)(int, int, ...);

int Control(const char* symbol, int fd, int command, va_list rest) {
  if (command == F_OFD_SETLK || command == F_OFD_SETLKW ||
      command == F_OFD_GETLK || command == F_SETLK || command == F_SETLKW ||
      command == F_GETLK) {
    errno = ENOLCK;
    return -1;
  }
  // Every other command takes at most one argument, a pointer or an int,
  // which a pointer's size holds on every ABI this runs on.
  void* argument = va_arg(rest, void*);
  Fcntl real = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, symbol));
  return real(fd, command, argument);
}

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  int result = Control("fcntl", fd, command, rest);
  va_end(rest);
  return result;
}

extern "C" int fcntl64(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  int result = Control("fcntl64", fd, command, rest);
  va_end(rest);
  return result;
}

// The function shares its name with the lock's struct.
#pragma GCC diagnostic ignored "-Wshadow"
extern "C" int flock(int /*fd*/, int /*operation*/) {
  errno = ENOLCK;
  return -1;
}
