// What a name leads to, in the POSIX back end: the kind of file it names,
// whether it leads to a file the process holds open, and the bytes no name
// may hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/posix_internal.h"
#include "platform/shared_folder-posix.h"

namespace konvtal {

namespace os {

namespace {

bool IsLinkItself(const std::string& name) {
  NamePlace place;
  bool link = FindPlace(name, false, place) == 0 && place.exists &&
              S_ISLNK(place.info.st_mode);
  ReleasePlace(place);
  return link;
}

PathKind KindOfPlace(const std::string& name, int error,
                     const NamePlace& place) {
  if (place.refused) return PathKind::kRefused;
  if (error == ENOENT || error == ENOTDIR || (error == 0 && !place.exists)) {
    // A link that leads nowhere is itself moved aside like a file.
    return IsLinkItself(name) ? PathKind::kFile : PathKind::kNothing;
  }
  if (error != 0) return PathKind::kFile;
  // Whatever such a name leads to, renaming it would rename a name of the
  // system, such as the link /dev/stdout, not a file of the user.
  if (IsOwnDescriptor(place)) return PathKind::kHeld;
  struct stat info = place.info;
  if (place.systemLink &&
      fstatat(place.folder, place.last.c_str(), &info, 0) != 0)
    return PathKind::kFile;
  if (IsStandardOutputFile(info)) return PathKind::kHeld;
  if (S_ISREG(info.st_mode)) return PathKind::kFile;
  if (S_ISDIR(info.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

}  // namespace

int ReadLinkAt(int folder, const char* part, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlinkat(folder, part, buffer.data(), buffer.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

PathKind KindOfName(const std::string& name) {
  CountCall();
  NamePlace place;
  int error = FindPlace(name, true, place);
  PathKind kind = KindOfPlace(name, error, place);
  ReleasePlace(place);
  return kind;
}

bool NameLeadsToOpenFile(const std::string& name, SharedReading& shared) {
  CountCall();
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return false;
  FileIdentity seen = IdentityFromStat(info);
  if (!SameIdentity(seen, shared.opened)) return false;
  shared.opened = seen;
  shared.seenAt = CallsMade();
  return true;
}

bool NameLeadsTo(const std::string& name, FileHandle handle) {
  CountCall();
  FileLook named = {{}, -1, name.c_str()};
  FileLook opened = {{}, static_cast<int>(handle), nullptr};
  return stat(name.c_str(), &named.info) == 0 &&
         fstat(opened.fd, &opened.info) == 0 && ShowsSameFile(named, opened);
}

std::string ForbiddenNameBytes() { return std::string(); }

}  // namespace os

}  // namespace konvtal
