// The steps of the walk through a name with Linux's own calls: folders and
// links opened for a look only (O_PATH), a link read through its own
// descriptor (readlinkat on an empty name), and the process's descriptors
// as /proc shows them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix_calls.h"
#include "platform/posix_internal.h"

namespace konvtal {

namespace os {

namespace {

const std::uint32_t kProcSuperMagic = 0x9FA0;  // the f_type of /proc

bool IsFolder(int folder, const char* path) {
  struct stat own, named;
  return fstat(folder, &own) == 0 && stat(path, &named) == 0 &&
         SameNumber(NumberOf(own), NumberOf(named));
}

}  // namespace

int OpenFolder(const char* path) {
  return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int OpenFolderAt(int folder, const char* part, bool follow) {
  return openat(folder, part,
                O_PATH | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

// The link is looked at and read as one opened file, so the rule is kept
// for the link that is read.
int LookAtEntry(int folder, const char* part, struct stat& info,
                std::string& target) {
  int link = openat(folder, part, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) return errno;
  int error = 0;
  if (fstat(link, &info) != 0) error = errno;
  else if (S_ISLNK(info.st_mode)) error = ReadLinkAt(link, "", target);
  close(link);
  return error;
}

bool OnProcessFileSystem(int folder) {
  struct statfs info;
  if (fstatfs(folder, &info) == 0)
    return static_cast<std::uint32_t>(info.f_type) == kProcSuperMagic;
  // A file system that cannot say what it is: the one on /proc or another.
  struct stat own, proc;
  return fstat(folder, &own) == 0 && stat("/proc", &proc) == 0 &&
         own.st_dev == proc.st_dev;
}

bool IsOwnDescriptorFolder(int folder) {
  return IsFolder(folder, "/proc/self/fd") ||
         IsFolder(folder, "/proc/thread-self/fd");
}

}  // namespace os

}  // namespace konvtal
