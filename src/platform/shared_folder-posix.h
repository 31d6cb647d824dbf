// How the POSIX back end finds the file a name leads to before it creates,
// empties, writes or renames it.  Links are followed one at a time on the
// descriptor of the folder they lie in, so that no name can be turned
// between a look and the step that acts on it, and shared folders are kept
// as the kernel keeps them at its strictest, whatever the machine's
// fs.protected_symlinks and fs.protected_regular say: in a sticky folder
// that everyone may write, a link is followed only when it belongs to the
// user running the program or to the folder's owner; in a sticky folder
// that its group or everyone may write, an existing plain file or FIFO is
// opened for writing only when it belongs to one of them.
//
// Used by the POSIX back end only (open-posix.cc, paths-posix.cc,
// rename-posix.cc); the steps of the walk that only Linux has are
// path_walk-linux.cc's, with their stand-in (posix_calls.h).
#ifndef KONVTAL_PLATFORM_SHARED_FOLDER_POSIX_H_
#define KONVTAL_PLATFORM_SHARED_FOLDER_POSIX_H_

#include <sys/stat.h>

#include <string>

namespace konvtal {

namespace os {

// Where a name leads: the folder that holds its last part, and that part.
struct NamePlace {
  int folder = -1;   // the folder, open as OpenFolder opens one, or -1
  std::string last;  // one part, without a slash: a name, "." or ".."
  bool exists = false;
  struct stat info = {};  // the last part itself, not followed, when it exists
  // The last part is a link of /proc, such as /proc/self/fd/1, that leads
  // to what a process holds; the system follows it, not the program.
  bool systemLink = false;
  // A link on the way may not be followed in its shared folder.
  bool refused = false;
};

// Finds where `name` leads, following every link on the way and, when
// `followLast` is set, the last part too while it is a link.  0 or the
// errno of the step that failed: EACCES with `place.refused` set for a
// link the rule of shared folders does not let the program follow, ELOOP
// after 40 links.  `place` is released by ReleasePlace in every case.
int FindPlace(const std::string& name, bool followLast, NamePlace& place);

void ReleasePlace(NamePlace& place);

// True when `place` is an entry of this process's own descriptor folder,
// such as /proc/self/fd/N: a file the process holds already.
bool IsOwnDescriptor(const NamePlace& place);

// As open(2) of `name` with `flags` and mode 0666, links followed under the
// rule (the last one too, unless `flags` holds O_EXCL).  An open for
// writing of an existing plain file or FIFO that the rule refuses gives
// EACCES without opening it.  0 or an errno.  `ownDescriptor`, when given,
// becomes N where the name leads to /proc/self/fd/N (IsOwnDescriptor), and
// -1 otherwise.
int OpenUnderRule(const std::string& name, int flags, int& fd,
                  int* ownDescriptor = nullptr);

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_SHARED_FOLDER_POSIX_H_
