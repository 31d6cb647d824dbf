// The steps of the walk through a name with the calls of POSIX alone, for
// a system without Linux's O_PATH and /proc: folders opened for reading
// (which needs the right to read them, where O_PATH needs none), a link
// read by its name in its folder, and the process's descriptors where
// /dev/fd shows them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix_calls.h"
#include "platform/posix_internal.h"

namespace konvtal {

namespace os {

namespace {

// As many times as a link turned between two looks is looked at again.
const int kMostTurns = 40;

// True when two looks show the same link, unchanged: a link put in its
// place meanwhile is a new file, with a change time of its own.
bool SameLink(const struct stat& a, const struct stat& b) {
  return SameNumber(NumberOf(a), NumberOf(b)) && a.st_mode == b.st_mode &&
         a.st_uid == b.st_uid && a.st_size == b.st_size &&
         ChangedNanoseconds(a) == ChangedNanoseconds(b);
}

// The folder of the process's descriptors, followed: /dev/fd.
bool DescriptorFolder(struct stat& info) {
  return stat("/dev/fd", &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int OpenFolder(const char* path) {
  return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int OpenFolderAt(int folder, const char* part, bool follow) {
  return openat(folder, part,
                O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

// Without a descriptor of the link itself, its text is read between two
// looks at its name, and counts only when they agree: the rule is then
// kept for the link that was read.
int LookAtEntry(int folder, const char* part, struct stat& info,
                std::string& target) {
  for (int turn = 0; turn < kMostTurns; ++turn) {
    if (fstatat(folder, part, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISLNK(info.st_mode)) return 0;
    int error = ReadLinkAt(folder, part, target);
    if (error != 0) return error;
    struct stat after;
    if (fstatat(folder, part, &after, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (SameLink(info, after)) return 0;
  }
  return ELOOP;
}

bool OnProcessFileSystem(int folder) {
  struct stat own, descriptors;
  return fstat(folder, &own) == 0 && DescriptorFolder(descriptors) &&
         own.st_dev == descriptors.st_dev;
}

bool IsOwnDescriptorFolder(int folder) {
  struct stat own, descriptors;
  return fstat(folder, &own) == 0 && DescriptorFolder(descriptors) &&
         SameNumber(NumberOf(own), NumberOf(descriptors));
}

}  // namespace os

}  // namespace konvtal
