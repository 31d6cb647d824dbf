// Names followed one part at a time under the rule of shared folders (see
// shared_folder-posix.h).
#include "platform/shared_folder-posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

namespace {

// As many links as the kernel follows in one lookup.
const int kMostLinks = 40;

typedef std::deque<std::string> Parts;

// Puts the parts of `name` before `parts`.  Empty parts and "." go; a name
// that ends in "/" or "." ends in the part "." of the folder it names, so
// that it is a folder or nothing.
void AddParts(const std::string& name, Parts& parts) {
  std::vector<std::string> found;
  std::string::size_type start = 0;
  bool endsInFolder = false;
  for (;;) {
    std::string::size_type slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos
                                              ? std::string::npos
                                              : slash - start);
    bool isLast = slash == std::string::npos;
    if (isLast) endsInFolder = part.empty() || part == ".";
    if (!part.empty() && part != ".") found.push_back(part);
    if (isLast) break;
    start = slash + 1;
  }
  if (endsInFolder) found.push_back(".");
  parts.insert(parts.begin(), found.begin(), found.end());
}

void MoveTo(NamePlace& place, int folder) {
  if (place.folder >= 0) close(place.folder);
  place.folder = folder;
}

bool SharedBy(const struct stat& folder, mode_t writers) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & writers) != 0;
}

bool OwnedHere(const struct stat& folder, const struct stat& file) {
  return file.st_uid == geteuid() || file.st_uid == folder.st_uid;
}

// The kernel's protected_symlinks = 1.
bool MayFollow(const struct stat& folder, const struct stat& link) {
  return !SharedBy(folder, S_IWOTH) || OwnedHere(folder, link);
}

// The kernel's protected_regular = 2, and protected_fifos = 2 for
// FIFOs.
bool MayWrite(const struct stat& folder, const struct stat& file) {
  if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode)) return true;
  return !SharedBy(folder, S_IWOTH | S_IWGRP) || OwnedHere(folder, file);
}

// The place of the last part `part`, which need not exist.
int Settle(NamePlace& place, const std::string& part) {
  place.last = part;
  place.exists =
      fstatat(place.folder, part.c_str(), &place.info, AT_SYMLINK_NOFOLLOW) ==
      0;
  if (!place.exists && errno != ENOENT) return errno;
  return 0;
}

// Follows the link `part` of the place's folder: the parts of its target
// go before the `parts` still to come.  The look and the text are of one
// link (LookAtEntry), so the rule is kept for the link that is read.
int FollowLink(NamePlace& place, const std::string& part, bool isLast,
               Parts& parts, int& linksLeft) {
  if (--linksLeft < 0) return ELOOP;
  if (OnProcessFileSystem(place.folder)) {
    // Such links lead to what a process holds, which no text names: the
    // system follows them.  /proc is no shared folder.
    if (isLast) {
      place.systemLink = true;
      return Settle(place, part);
    }
    int next = OpenFolderAt(place.folder, part.c_str(), true);
    if (next < 0) return errno;
    MoveTo(place, next);
    return 0;
  }
  struct stat folderInfo, linkInfo;
  std::string target;
  int error = LookAtEntry(place.folder, part.c_str(), linkInfo, target);
  if (error != 0) return error;
  if (fstat(place.folder, &folderInfo) != 0) return errno;
  if (!S_ISLNK(linkInfo.st_mode)) {
    parts.push_front(part);  // no longer a link: looked at again
    return 0;
  }
  if (!MayFollow(folderInfo, linkInfo)) {
    place.refused = true;
    return EACCES;
  }
  if (target.empty()) return ENOENT;
  if (target[0] == '/') {
    int root = OpenFolder("/");
    if (root < 0) return errno;
    MoveTo(place, root);
  }
  AddParts(target, parts);
  return 0;
}

int Walk(Parts& parts, bool followLast, NamePlace& place) {
  int linksLeft = kMostLinks;
  while (!parts.empty()) {
    bool isLast = parts.size() == 1;
    std::string part = parts.front();
    parts.pop_front();
    // A "." between parts comes from a link's target that ends in "/".
    if (part == ".") {
      if (isLast) return Settle(place, part);
      continue;
    }
    if (part == "..") {
      if (isLast) return Settle(place, part);
      int next = OpenFolderAt(place.folder, "..", true);
      if (next < 0) return errno;
      MoveTo(place, next);
      continue;
    }
    struct stat info;
    if (fstatat(place.folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
        0) {
      if (isLast && errno == ENOENT) return Settle(place, part);
      return errno;
    }
    if (S_ISLNK(info.st_mode) && (followLast || !isLast)) {
      int error = FollowLink(place, part, isLast, parts, linksLeft);
      if (error != 0 || place.systemLink) return error;
      continue;
    }
    if (isLast) return Settle(place, part);
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    int next = OpenFolderAt(place.folder, part.c_str(), false);
    if (next < 0) return errno;
    MoveTo(place, next);
  }
  return ENOENT;  // an empty name
}

}  // namespace

int FindPlace(const std::string& name, bool followLast, NamePlace& place) {
  place = NamePlace();
  Parts parts;
  AddParts(name, parts);
  if (name.empty()) return ENOENT;
  place.folder = OpenFolder(name[0] == '/' ? "/" : ".");
  if (place.folder < 0) return errno;
  return Walk(parts, followLast, place);
}

void ReleasePlace(NamePlace& place) {
  if (place.folder >= 0) close(place.folder);
  place.folder = -1;
}

bool IsOwnDescriptor(const NamePlace& place) {
  return place.systemLink && !place.last.empty() &&
         place.last.find_first_not_of("0123456789") == std::string::npos &&
         IsOwnDescriptorFolder(place.folder);
}

int OpenUnderRule(const std::string& name, int flags, int& fd,
                  int* ownDescriptor) {
  bool writing = (flags & O_ACCMODE) != O_RDONLY;
  bool followLast = (flags & O_EXCL) == 0;
  if (ownDescriptor) *ownDescriptor = -1;
  // Each turn starts again after a link took the last part's place.
  for (int turn = 0; turn < kMostLinks; ++turn) {
    NamePlace place;
    int error = FindPlace(name, followLast, place);
    bool linkCame = false;
    struct stat folder = {}, opened = {};
    if (error == 0 && place.systemLink) {
      fd = openat(place.folder, place.last.c_str(), flags, 0666);
      if (fd < 0) error = errno;
      // The entry exists, so its number is a descriptor's, well in range.
      if (fd >= 0 && ownDescriptor && IsOwnDescriptor(place))
        *ownDescriptor = static_cast<int>(std::strtol(place.last.c_str(),
                                                      nullptr, 10));
    } else if (error == 0 && fstat(place.folder, &folder) != 0) {
      error = errno;
    } else if (error == 0 && writing && place.exists &&
               !MayWrite(folder, place.info)) {
      // Refused before the open, so that another user's FIFO never sees
      // a writer come.
      error = EACCES;
    } else if (error == 0) {
      fd = openat(place.folder, place.last.c_str(), flags | O_NOFOLLOW, 0666);
      if (fd < 0) {
        error = errno;
        linkCame = error == ELOOP && followLast;
      } else if (writing && fstat(fd, &opened) != 0) {
        error = errno;
      } else if (writing && !MayWrite(folder, opened)) {
        error = EACCES;  // what was opened decides: it may be a newcomer
      }
      if (error != 0 && fd >= 0) {
        close(fd);
        fd = -1;
      }
    }
    ReleasePlace(place);
    if (!linkCame) return error;
  }
  return ELOOP;
}

}  // namespace os

}  // namespace konvtal
