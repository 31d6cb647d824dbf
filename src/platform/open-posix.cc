// Opening, creating and reopening files in the POSIX back end, each open
// under the sharing rule (sharing-posix.cc) and, for writing, under the
// rule of shared folders (shared_folder-posix.h); and the unnamed
// temporary file.
#include <fcntl.h>
#include <stdlib.h>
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

bool Exists(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0;
}

// Opens `name` for reading, with no lock yet, and looks at what it opened:
// a folder is refused with 5, as Windows refuses to open one as a file.
int OpenUnshared(const std::string& name, int& fd, struct stat& info) {
  // A FIFO's open waits for a writer, and a signal may end the wait.
  do {
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return CodeForMissingName(errno, name);
  if (fstat(fd, &info) != 0) return CloseRetaining(fd, CodeFromErrno(errno));
  if (S_ISDIR(info.st_mode)) return CloseRetaining(fd, kAccessDenied);
  return 0;
}

// The end of a reopen that let `fd` through: `shared` shows what it found.
int Reopened(SharedReading& shared, const struct stat& info, int fd,
             FileHandle& handle) {
  shared.opened = IdentityFromStat(info);
  shared.seenAt = CallsMade();
  handle = fd;
  return 0;
}

// How CreateHeld goes on where the file system cannot make the new file
// under a hidden name and then give it its own: negative, never errnos.
const int kNextWay = -1;    // made nothing: created as any file is
const int kOpenNamed = -2;  // the new file bears its name: opened by it

// Hidden names tried in turn before the folder counts as full of them.
const int kMostHiddenNames = 100;

// Creates a file of a hidden name of its own in `place`'s folder, held by
// the sharing rule: the descriptor, or -1 with `error` an errno or
// kNextWay; `hidden` is the name.
int MakeHiddenHeld(const NamePlace& place, std::string& hidden,
                   struct stat& info, int& error) {
  static unsigned hiddenMade = 0;
  for (int turn = 0; turn < kMostHiddenNames; ++turn) {
    hidden = ".konvtal-" + std::to_string(getpid()) + "-" +
             std::to_string(++hiddenMade);
    int fd = openat(place.folder, hidden.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC |
                        O_NOCTTY,
                    0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = errno;
      return -1;
    }
    if (fstat(fd, &info) == 0 && Share(fd, info, true) == 0) return fd;
    CloseRetaining(fd, 0);
    unlinkat(place.folder, hidden.c_str(), 0);
    error = kNextWay;
    return -1;
  }
  error = EEXIST;
  return -1;
}

// Gives the held file `made` (`info`), of the hidden name `hidden`, the
// name of `place` by a link, and opens it by that name, so that the
// system shows the open under it: 0 with `fd`, which `made` holds while it
// is open; an errno; kNextWay where the file system makes no links; or
// kOpenNamed where it shows the two names as two files whose locks never
// meet (FUSE's sshfs numbers its files by name).  The hidden name is gone
// in every case.
int LinkHeld(const NamePlace& place, int made, const struct stat& info,
             const std::string& hidden, int& fd) {
  int error = 0;
  if (linkat(place.folder, hidden.c_str(), place.folder, place.last.c_str(),
             0) != 0) {
    error = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ||
                    errno == EXDEV
                ? kNextWay
                : errno;
  } else {
    fd = openat(place.folder, place.last.c_str(),
                O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    struct stat named;
    if (fd < 0) {
      error = errno;
      // Not left behind: the name goes while it still leads to this file.
      if (fstatat(place.folder, place.last.c_str(), &named,
                  AT_SYMLINK_NOFOLLOW) == 0 &&
          SameNumber(NumberOf(named), NumberOf(info)))
        unlinkat(place.folder, place.last.c_str(), 0);
    } else if (fstat(fd, &named) != 0 ||
               !SameNumber(NumberOf(named), NumberOf(info))) {
      close(fd);
      error = kOpenNamed;
    }
  }
  if (error == 0) {
    NoteOpen(fd, info, true);
    NoteHolder(fd, made);
  } else {
    CloseRetaining(made, 0);
  }
  unlinkat(place.folder, hidden.c_str(), 0);
  return error;
}

// As OpenUnderRule of `name` with `flags` (which hold O_CREAT and O_EXCL),
// for a new file that no other run can see before this one holds it: it is
// made under a hidden name of its own in the same folder, held by the
// sharing rule, and only then given its name, by a rename or a link, which
// never takes the name from a file that bears it.  `shared` is set when the
// rule holds it already.  A name that leads to something is left to
// OpenUnderRule, which meets it as ever; so is a creation where the file
// system cannot take that way.  A run that ends between the creation and
// the rename leaves a hidden file behind.
int CreateHeld(const std::string& name, int flags, int& fd, int* held,
               bool& shared) {
  NamePlace place;
  int error = FindPlace(name, false, place);
  bool dots = place.last == "." || place.last == "..";
  if (error == 0 && place.exists && !place.systemLink && !dots)
    error = EEXIST;
  if (error == 0 && !place.exists) {
    std::string hidden;
    struct stat info;
    int made = MakeHiddenHeld(place, hidden, info, error);
    if (made >= 0) {
      error = RenameNoReplaceCall(place.folder, hidden.c_str(), place.folder,
                                  place.last.c_str());
      if (error == 0) {
        fd = made;
      } else if (error == EINVAL || error == ENOSYS) {
        error = LinkHeld(place, made, info, hidden, fd);
      } else {
        CloseRetaining(made, 0);
        unlinkat(place.folder, hidden.c_str(), 0);
      }
    }
    shared = error == 0;
  }
  ReleasePlace(place);
  if (error == kOpenNamed)
    return OpenUnderRule(name, flags & ~(O_CREAT | O_EXCL), fd, held);
  if (error == kNextWay) return OpenUnderRule(name, flags, fd, held);
  if (held) *held = -1;
  return error;
}

}  // namespace

int CodeForMissingName(int error, const std::string& name) {
  if (error != ENOENT) return CodeFromErrno(error);
  std::string::size_type slash = name.rfind('/');
  if (slash == std::string::npos || slash == 0) return kFileNotFound;
  return Exists(name.substr(0, slash)) ? kFileNotFound : kPathNotFound;
}

int CreateForWriting(const std::string& name, CreateMode mode,
                     FileHandle& handle) {
  CountCall();
  // Opened without O_TRUNC: the sharing rule must be checked before an
  // existing file is emptied.  O_NONBLOCK makes a FIFO without a reader fail
  // with ENXIO instead of waiting for one; writes block again afterwards.
  int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (mode == CreateMode::kNew) flags |= O_EXCL;
  int fd = -1;
  int held = -1;  // the descriptor that a name such as /dev/fd/N leads to
  bool shared = false;
  int error = mode == CreateMode::kNew
                  ? CreateHeld(name, flags, fd, &held, shared)
                  : OpenUnderRule(name, flags, fd, &held);
  if (error != 0) return CodeForMissingName(error, name);
  struct stat info;
  if (fstat(fd, &info) != 0) return CloseRetaining(fd, CodeFromErrno(errno));
  if (held < 0 && IsStandardOutputFile(info)) held = 1;
  if (held >= 0) {
    int code = WriteThroughDescriptor(held, fd, info, handle);
    if (code != 0 || mode != CreateMode::kEmpty) return code;
    code = EmptyThroughDescriptor(static_cast<int>(handle));
    if (code != 0) Close(handle);
    return code;
  }
  // Devices, FIFOs and sockets are shared as the system shares them.
  if (S_ISREG(info.st_mode) && !shared) {
    int code = Share(fd, info, true);
    if (code != 0) return CloseRetaining(fd, code);
  }
  int status = fcntl(fd, F_GETFL);
  if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    return CloseRetaining(fd, CodeFromErrno(errno));
  if (mode == CreateMode::kEmpty && S_ISREG(info.st_mode) &&
      info.st_size > 0 && ftruncate(fd, 0) != 0)
    return CloseRetaining(fd, CodeFromErrno(errno));
  handle = fd;
  return 0;
}

int OpenExisting(const std::string& name, FileHandle& handle) {
  CountCall();
  int fd = -1;
  struct stat info = {};
  int opened = OpenUnshared(name, fd, info);
  if (opened != 0) return opened;
  int code = Share(fd, info, false);
  if (code != 0) return CloseRetaining(fd, code);
  handle = fd;
  return 0;
}

int ReopenExisting(const std::string& name, SharedReading& shared,
                   FileHandle& handle) {
  CountCall();
  int fd = -1;
  struct stat info = {};
  int opened = OpenUnshared(name, fd, info);
  if (opened != 0) return opened;
  bool regular = S_ISREG(info.st_mode);
  // A lock held since an earlier open of this very file kept every writer
  // out since: this open needs no lock of its own.
  if (regular && shared.holder != kNoFile &&
      SameNumber(NumberOf(shared.opened), NumberOf(info)))
    return Reopened(shared, info, fd, handle);
  bool locked = false;
  int code = Share(fd, info, false, &locked);
  if (code != 0) return CloseRetaining(fd, code);
  // The file the name led to before, if another, is let go.  A lock lasts
  // as long as one descriptor of this open: a duplicate keeps it over the
  // closes of the file's later opens.  Without a lock there is nothing to
  // hold: the table holds the rule while this open lasts.
  EndSharedReading(shared);
  int holder = locked && regular ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (holder >= 0) {
    shared.holder = holder;
    NoteOpen(holder, info, false);
  }
  return Reopened(shared, info, fd, handle);
}

void EndSharedReading(SharedReading& shared) {
  CountCall();
  if (shared.holder != kNoFile)
    CloseRetaining(static_cast<int>(shared.holder), 0);
  shared = SharedReading();
}

int CreateUnnamedTemporary(FileHandle& handle) {
  CountCall();
  const char* variable = getenv("TMPDIR");
  std::string folder = variable != nullptr && *variable != '\0' ? variable
                                                                 : "/tmp";
  int fd = OpenUnnamedFileIn(folder.c_str());
  // Without such files (EISDIR: a kernel older than O_TMPFILE), a named
  // one whose name goes at once.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = folder + "/konvtal-XXXXXX";
    fd = mkstemp(name.data());  // mode 0600
    if (fd >= 0 && (unlink(name.c_str()) != 0 ||
                    fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)) {
      int error = errno;
      close(fd);
      errno = error;
      fd = -1;
    }
  }
  if (fd < 0) return CodeFromErrno(errno);
  handle = fd;
  return 0;
}

}  // namespace os

}  // namespace konvtal
