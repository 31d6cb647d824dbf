// Renaming and removing files in the POSIX back end, in the folders the
// names lead to under the rule of shared folders (shared_folder-posix.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/errno_codes.h"
#include "platform/failure_codes.h"
#include "platform/files.h"
#include "platform/posix_calls.h"
#include "platform/posix_internal.h"
#include "platform/shared_folder-posix.h"

namespace konvtal {

namespace os {

namespace {

// What a name itself leads to, not following a link, as far as a link of
// it to another name leaves it unchanged: the change time moves with the
// count of links.
struct PathLook {
  FileNumber number;
  mode_t mode;
  off_t size;
  std::int64_t modifiedNanoseconds;
};

bool LookAtPath(const NamePlace& name, PathLook& look) {
  struct stat info;
  if (fstatat(name.folder, name.last.c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
      0)
    return false;
  look = PathLook{NumberOf(info), info.st_mode, info.st_size,
                  ModifiedNanoseconds(info)};
  return true;
}

bool SamePathLook(const PathLook& a, const PathLook& b) {
  return SameNumber(a.number, b.number) && a.mode == b.mode &&
         a.size == b.size && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

// Gives `from` the name `to` where the file system has no RENAME_NOREPLACE:
// link refuses to replace too.  The old name is removed only while it
// still leads to the file it led to before the link.  That is asked of the
// old name alone: a FUSE file system (sshfs) numbers its files by name, so
// the new name's inode number tells nothing about the old one's.
int LinkThenUnlink(const NamePlace& from, const NamePlace& to) {
  PathLook before;
  if (!LookAtPath(from, before)) return errno;
  if (linkat(from.folder, from.last.c_str(), to.folder, to.last.c_str(), 0) !=
      0)
    return errno;
  PathLook after;
  if (!LookAtPath(from, after) || !SamePathLook(before, after))
    return 0;  // `from` is another file now
  if (unlinkat(from.folder, from.last.c_str(), 0) == 0) return 0;
  int error = errno;
  unlinkat(to.folder, to.last.c_str(), 0);
  return error;
}

// Renames within the folders the two names lead to, each found under the
// rule of shared folders, so that a link another user planted on the way
// leads the rename nowhere.
int RenameInPlaces(const NamePlace& from, const NamePlace& to) {
  int error = RenameNoReplaceCall(from.folder, from.last.c_str(), to.folder,
                                  to.last.c_str());
  if (error == EINVAL || error == ENOSYS) error = LinkThenUnlink(from, to);
  if (error == 0) return 0;
  if (error == ENOENT) {
    struct stat info;
    return fstatat(from.folder, from.last.c_str(), &info,
                   AT_SYMLINK_NOFOLLOW) != 0
               ? kFileNotFound
               : kPathNotFound;
  }
  return CodeFromErrno(error);
}

// What RenameNoReplaceUnheld gives where `from` leads to another file than
// the one held: negative, so never a failure code.
const int kLedElsewhere = -1;

// Turns of the open, the lock and the rename, each of the file that `from`
// leads to then, before another run that keeps taking the name meanwhile
// counts as holding it.
const int kMostRenameTurns = 10;

// Renames `from` as `to`; where `held` is given, only while `from` still
// leads to that file (kLedElsewhere otherwise).
int RenameNoReplaceUnheld(const std::string& from, const std::string& to,
                          const struct stat* held) {
  NamePlace old, renamed;
  int error = FindPlace(from, false, old);
  int code = 0;
  struct stat now;
  if (error == ENOENT || (error == 0 && !old.exists)) code = kFileNotFound;
  else if (error != 0) code = CodeFromErrno(error);
  // Another run may have moved the held file aside since it was opened,
  // and made a new one under the name, which it holds: that one is not
  // this rename's.  The look is taken as the open followed the name.
  else if (held != nullptr &&
           (fstatat(old.folder, old.last.c_str(), &now, 0) != 0 ||
            !SameNumber(NumberOf(now), NumberOf(*held))))
    code = kLedElsewhere;
  if (code == 0) {
    error = FindPlace(to, false, renamed);
    if (error == ENOENT) code = kPathNotFound;
    else if (error != 0) code = CodeFromErrno(error);
  }
  if (code == 0) code = RenameInPlaces(old, renamed);
  ReleasePlace(old);
  ReleasePlace(renamed);
  return code;
}

}  // namespace

int RenameNoReplace(const std::string& from, const std::string& to) {
  CountCall();
  // Windows renames no file that another process holds open.  The read lock
  // keeps writers out while the file is renamed; a file that cannot be
  // opened or locked is renamed as the system allows.
  for (int turn = 1;; ++turn) {
    int fd = -1;
    if (OpenUnderRule(from, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                      fd) != 0)
      fd = -1;
    if (fd >= 0 && LockWholeFile(fd, false) == LockResult::kRefused)
      return CloseRetaining(fd, kSharingViolation);
    if (fd >= 0 && LockedByAnother(fd))
      return CloseRetaining(fd, kSharingViolation);
    struct stat held;
    bool looked = fd >= 0 && fstat(fd, &held) == 0;
    int code = RenameNoReplaceUnheld(from, to, looked ? &held : nullptr);
    if (fd >= 0) close(fd);
    if (code != kLedElsewhere) return code;
    if (turn == kMostRenameTurns) return kSharingViolation;
  }
}

int RemoveCreatedFile(const std::string& name, const FileIdentity& identity) {
  CountCall();
  if (!identity.valid) return kFileNotFound;
  // Found under the rule of shared folders, and removed in the folder the
  // look was taken in, so that no link turned meanwhile leads elsewhere.
  NamePlace place;
  int error = FindPlace(name, false, place);
  int code = 0;
  if (error != 0) {
    code = CodeForMissingName(error, name);
  } else if (!place.exists || !S_ISREG(place.info.st_mode) ||
             !SameNumber(NumberOf(place.info), NumberOf(identity))) {
    code = kFileNotFound;  // the name leads to another file now
  } else if (unlinkat(place.folder, place.last.c_str(), 0) != 0) {
    code = CodeFromErrno(errno);
  }
  ReleasePlace(place);
  return code;
}

}  // namespace os

}  // namespace konvtal
