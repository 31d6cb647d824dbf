// The POSIX back end of files.h, clock.h and process.h.  System errors become
// the Windows codes the rest of the program knows (errno_codes.h); the
// sharing rule that Windows gives through share modes is kept here with
// locks on open file descriptions.  It needs nothing beyond POSIX.1-2008
// but the calls of posix_calls.h, which CMake finds or stands in for.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/errno_codes.h"
#include "platform/files.h"
#include "platform/posix_calls.h"
#include "platform/process.h"
#include "platform/shared_folder-posix.h"

namespace konvtal {

namespace os {
namespace {

// False when Init found the process started without a standard output.
bool standardOutputOpen = true;

bool Exists(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0;
}

// A missing file is 2, a missing directory on its path 3, as on Windows.
int CodeForMissingName(int error, const std::string& name) {
  if (error != ENOENT) return CodeFromErrno(error);
  std::string::size_type slash = name.rfind('/');
  if (slash == std::string::npos || slash == 0) return kFileNotFound;
  return Exists(name.substr(0, slash)) ? kFileNotFound : kPathNotFound;
}

// The share modes that Windows gives every open are kept with whole-file
// locks that belong to the open file description (LockWholeFile), so that
// they hold between two opens in this process as between two runs.  Where
// the file system takes no locks, the sharing rule holds at least within
// this process: a table of the files it holds open there.
struct HeldFile {
  int fd;
  dev_t device;
  ino_t inode;
  bool writing;
};
// Made at its first use, so that nothing of this back end runs before main.
std::vector<HeldFile>& HeldFiles() {
  static std::vector<HeldFile> files;
  return files;
}

const HeldFile* FindHeld(const struct stat& info) {
  for (const HeldFile& held : HeldFiles())
    if (held.device == info.st_dev && held.inode == info.st_ino) return &held;
  return nullptr;
}

// The sharing rule by the table alone: 0, or 32 when it refuses the open.
int ShareByTable(int fd, const struct stat& info, bool writing) {
  const HeldFile* held = FindHeld(info);
  if (held && (writing || held->writing)) return kSharingViolation;
  HeldFiles().push_back(HeldFile{fd, info.st_dev, info.st_ino, writing});
  return 0;
}

void ForgetHeld(int fd) {
  std::vector<HeldFile>& held = HeldFiles();
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i].fd == fd) {
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// --- The same file through another mount --------------------------------

// The locks and the table know a file by its device and inode number.  A
// file reached through another mount shows another device: an overlay
// shows the file below it under a device of its own, with that file's
// inode number, size and times.  Such a look is the same file when it
// agrees in all of these, the times to the nanosecond, which two files
// made apart do not.
bool ShowsSameFile(const struct stat& a, const struct stat& b) {
  if (a.st_ino != b.st_ino) return false;
  if (a.st_dev == b.st_dev) return true;
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_size == b.st_size &&
         ModifiedNanoseconds(a) == ModifiedNanoseconds(b) &&
         ChangedNanoseconds(a) == ChangedNanoseconds(b);
}

// Every regular file the process holds open, and whether for writing, so
// that an open of one of them through another mount meets the sharing rule.
struct OpenRegular {
  int fd;
  bool writing;
};
std::vector<OpenRegular>& OpenRegulars() {
  static std::vector<OpenRegular> files;
  return files;
}

void ForgetOpen(int fd) {
  std::vector<OpenRegular>& open = OpenRegulars();
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (open[i].fd == fd) {
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// 32 when the process holds the file `info` describes open through another
// mount, for writing or, when `writing`, at all; 0 otherwise.
int ShareAcrossMounts(const struct stat& info, bool writing) {
  if (!S_ISREG(info.st_mode)) return 0;
  for (const OpenRegular& held : OpenRegulars()) {
    struct stat other;
    if ((writing || held.writing) && fstat(held.fd, &other) == 0 &&
        other.st_dev != info.st_dev && ShowsSameFile(other, info))
      return kSharingViolation;
  }
  return 0;
}

// Notes the new open `fd` of the file `info` describes, which the sharing
// rule let through.
void NoteOpen(int fd, const struct stat& info, bool writing) {
  if (S_ISREG(info.st_mode)) OpenRegulars().push_back(OpenRegular{fd, writing});
}

// Applies the sharing rule to the new open `fd` of the file `info`
// describes: 0, or 32 when the rule refuses the open.
int Share(int fd, const struct stat& info, bool writing) {
  int code = ShareAcrossMounts(info, writing);
  if (code != 0) return code;
  switch (LockWholeFile(fd, writing)) {
    case LockResult::kTaken:
      break;
    case LockResult::kRefused:
      return kSharingViolation;
    case LockResult::kUnsupported:
      code = ShareByTable(fd, info, writing);
      if (code != 0) return code;
      break;
  }
  NoteOpen(fd, info, writing);
  return 0;
}

FileIdentity IdentityFromStat(const struct stat& info) {
  FileIdentity identity = {false, 0, 0, 0, 0, 0};
  if (!S_ISREG(info.st_mode)) return identity;
  identity.valid = true;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.modifiedNanoseconds = ModifiedNanoseconds(info);
  identity.changedNanoseconds = ChangedNanoseconds(info);
  identity.mode = static_cast<std::uint32_t>(info.st_mode);
  identity.owner = static_cast<std::uint64_t>(info.st_uid);
  identity.group = static_cast<std::uint64_t>(info.st_gid);
  return identity;
}

// Closes an open that is not handed out, with what was noted of it.
int CloseRetaining(int fd, int code) {
  ForgetHeld(fd);
  ForgetOpen(fd);
  close(fd);
  return code;
}

// The last look this back end took at an open file, while it still stands
// for the file as it is now.  Until the process makes its next call to the
// system, nothing outside can have seen it act since that look: a change
// made meanwhile cannot be told from one made after the next call, so the
// look may answer IdentityOf in place of another fstat.  Every call to the
// system about files forgets it first.
struct LastLook {
  int fd = -1;
  struct stat info = {};
};
LastLook lastLook;

void Forget() { lastLook.fd = -1; }

void Remember(int fd, const struct stat& info) {
  lastLook.fd = fd;
  lastLook.info = info;
}

// --- A name that leads to a descriptor the process holds -----------------

// True when `info` describes the file the standard output writes.
bool IsStandardOutputFile(const struct stat& info) {
  struct stat output;
  return standardOutputOpen && fstat(1, &output) == 0 &&
         output.st_dev == info.st_dev && output.st_ino == info.st_ino;
}

// A handle that writes through a descriptor the process holds (the
// standard output among them), and the open of its file by name that holds
// the sharing rule for it meanwhile.
struct ThroughOutput {
  int handle;
  int holder;
};
std::vector<ThroughOutput>& ThroughOutputs() {
  static std::vector<ThroughOutput> handles;
  return handles;
}

// The output goes through the descriptor `descriptor` itself, at the
// position it has reached: a second open of the file would write from its
// own position over what the descriptor's other writers (the console, a
// shell appending to a log) write, and would empty it.  Nothing is emptied.
// `opened`, the open of the name, keeps the sharing rule for the file.  A
// descriptor open for reading only cannot take the output: refused with 5.
int WriteThroughDescriptor(int descriptor, int opened, const struct stat& info,
                           FileHandle& handle) {
  int status = fcntl(descriptor, F_GETFL);
  if (status == -1) return CloseRetaining(opened, CodeFromErrno(errno));
  if ((status & O_ACCMODE) == O_RDONLY)
    return CloseRetaining(opened, kAccessDenied);
  if (S_ISREG(info.st_mode)) {
    int code = Share(opened, info, true);
    if (code != 0) return CloseRetaining(opened, code);
  }
  int output = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (output < 0) return CloseRetaining(opened, CodeFromErrno(errno));
  ThroughOutputs().push_back(ThroughOutput{output, opened});
  handle = output;
  return 0;
}

// Closes the open that held the sharing rule for `handle`, if it has one.
void CloseHolderOf(int handle) {
  std::vector<ThroughOutput>& through = ThroughOutputs();
  for (std::size_t i = 0; i < through.size(); ++i) {
    if (through[i].handle == handle) {
      ForgetHeld(through[i].holder);
      ForgetOpen(through[i].holder);
      close(through[i].holder);
      through.erase(through.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

}  // namespace

void Init() {
  // Writing to a pipe whose reader has gone must fail as a write, not kill
  // the process.
  signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit (ulimit -f) must fail as a write too.
  signal(SIGXFSZ, SIG_IGN);
  // A standard handle the process was started without is held by /dev/null,
  // so that no file the program opens becomes its standard output by
  // accident.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == 1) standardOutputOpen = false;
    int held = open("/dev/null", O_RDWR);
    if (held != fd && held >= 0) close(held);
  }
}

int CreateForWriting(const std::string& name, CreateMode mode,
                     FileHandle& handle) {
  Forget();
  // Opened without O_TRUNC: the sharing rule must be checked before an
  // existing file is emptied.  O_NONBLOCK makes a FIFO without a reader fail
  // with ENXIO instead of waiting for one; writes block again afterwards.
  int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (mode == CreateMode::kNew) flags |= O_EXCL;
  int fd = -1;
  int held = -1;  // the descriptor that /proc/self/fd/N leads to
  int error = OpenUnderRule(name, flags, fd, &held);
  if (error != 0) return CodeForMissingName(error, name);
  struct stat info;
  if (fstat(fd, &info) != 0) return CloseRetaining(fd, CodeFromErrno(errno));
  if (held < 0 && IsStandardOutputFile(info)) held = 1;
  if (held >= 0) return WriteThroughDescriptor(held, fd, info, handle);
  // Devices, FIFOs and sockets are shared as the system shares them.
  if (S_ISREG(info.st_mode)) {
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

namespace {

// Opens `name` for reading, with no lock yet, and looks at what it opened:
// a folder is refused with 5, as Windows refuses to open one as a file.
int OpenUnshared(const std::string& name, int& fd, struct stat& info) {
  Forget();
  // A FIFO's open waits for a writer, and a signal may end the wait.
  do {
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return CodeForMissingName(errno, name);
  if (fstat(fd, &info) != 0) return CloseRetaining(fd, CodeFromErrno(errno));
  if (S_ISDIR(info.st_mode)) return CloseRetaining(fd, kAccessDenied);
  return 0;
}

}  // namespace

int OpenExisting(const std::string& name, FileHandle& handle) {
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
  int fd = -1;
  struct stat info = {};
  int opened = OpenUnshared(name, fd, info);
  if (opened != 0) return opened;
  bool regular = S_ISREG(info.st_mode);
  // A lock held since an earlier open of this very file kept every writer
  // out since: this open needs no lock of its own, and the look it took is
  // the file as it is until the next call.
  if (regular && shared.holder != kNoFile &&
      shared.device == static_cast<std::uint64_t>(info.st_dev) &&
      shared.inode == static_cast<std::uint64_t>(info.st_ino)) {
    handle = fd;
    shared.opened = IdentityFromStat(info);
    Remember(fd, info);
    return 0;
  }
  int code = ShareAcrossMounts(info, false);
  if (code != 0) return CloseRetaining(fd, code);
  switch (LockWholeFile(fd, false)) {
    case LockResult::kTaken:
      break;
    case LockResult::kRefused:
      return CloseRetaining(fd, kSharingViolation);
    case LockResult::kUnsupported: {
      code = ShareByTable(fd, info, false);
      if (code != 0) return CloseRetaining(fd, code);
      NoteOpen(fd, info, false);
      shared.opened = IdentityFromStat(info);
      handle = fd;
      return 0;
    }
  }
  // The lock lasts as long as one descriptor of this open: a duplicate
  // keeps it over the closes of the file's later opens.
  int holder = regular ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (holder >= 0) {
    EndSharedReading(shared);
    shared.holder = holder;
    shared.device = static_cast<std::uint64_t>(info.st_dev);
    shared.inode = static_cast<std::uint64_t>(info.st_ino);
    NoteOpen(holder, info, false);
  }
  NoteOpen(fd, info, false);
  shared.opened = IdentityFromStat(info);
  handle = fd;
  return 0;
}

void EndSharedReading(SharedReading& shared) {
  Forget();
  if (shared.holder != kNoFile) {
    ForgetOpen(static_cast<int>(shared.holder));
    close(static_cast<int>(shared.holder));
  }
  shared = SharedReading();
}

int Read(FileHandle handle, char* buffer, std::size_t capacity,
         std::size_t& got) {
  Forget();
  got = 0;
  for (;;) {
    ssize_t n = read(static_cast<int>(handle), buffer, capacity);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE) return 0;
    return CodeFromErrno(errno);
  }
}

int ReadAt(FileHandle handle, std::uint64_t offset, char* buffer,
           std::size_t capacity, std::size_t& got) {
  Forget();
  got = 0;
  for (;;) {
    ssize_t n = pread(static_cast<int>(handle), buffer, capacity,
                      static_cast<off_t>(offset));
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno == EINTR) continue;
    return CodeFromErrno(errno);
  }
}

int Write(FileHandle handle, const char* bytes, std::size_t count) {
  Forget();
  while (count > 0) {
    ssize_t n = write(static_cast<int>(handle), bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CodeFromErrno(errno);
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

int Close(FileHandle handle) {
  Forget();
  int fd = static_cast<int>(handle);
  ForgetHeld(fd);
  ForgetOpen(fd);
  CloseHolderOf(fd);
  return close(fd) == 0 ? 0 : CodeFromErrno(errno);
}

FileKind KindOf(FileHandle handle) {
  Forget();
  struct stat info;
  if (fstat(static_cast<int>(handle), &info) != 0)
    return FileKind::kUnknownKind;
  if (S_ISCHR(info.st_mode)) return FileKind::kCharacterDevice;
  return FileKind::kDiskFileOrPipe;
}

bool WritesThroughStandardOutput(FileHandle handle) {
  const std::vector<ThroughOutput>& through = ThroughOutputs();
  std::size_t i = 0;
  while (i < through.size() && through[i].handle != handle) ++i;
  return i < through.size();
}

FileIdentity IdentityOf(FileHandle handle) {
  int fd = static_cast<int>(handle);
  if (lastLook.fd == fd) return IdentityFromStat(lastLook.info);
  Forget();
  struct stat info;
  if (fstat(fd, &info) != 0) return FileIdentity{false, 0, 0, 0, 0, 0};
  Remember(fd, info);
  return IdentityFromStat(info);
}

namespace {

// The file systems (statfs f_type) whose times a server or a daemon sets:
// network file systems, where the server's clock and its own rules stamp a
// change, or none (SFTP has no change time), and whose attributes the
// client may serve from a cache; and FUSE, whose daemon sets any times it
// likes (sshfs, and fuseblk's ntfs-3g and exfat, and virtiofs).
bool TimesSetElsewhere(std::uint32_t type) {
  switch (type) {
    case 0x65735546:  // FUSE and fuseblk
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS (SMB 1)
    case 0xFE534D42:  // SMB 2 and 3
    case 0x517B:      // smbfs
    case 0x01021997:  // 9p (v9fs)
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS (OpenAFS)
    case 0x6B414653:  // AFS (kAFS)
    case 0x73757245:  // Coda
    case 0x564C:      // NCP (NetWare)
    case 0x0BD00BD0:  // Lustre
    case 0x20030528:  // OrangeFS
    case 0x786F4256:  // VirtualBox shared folders
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TimesKeptBySystem(FileHandle handle) {
  Forget();
  std::uint32_t type = 0;
  // A file system that cannot say what it is is trusted no more than one
  // that is known to set its times elsewhere.
  if (!FileSystemType(static_cast<int>(handle), type)) return false;
  return !TimesSetElsewhere(type);
}

namespace {

// Local file systems whose kernel driver stamps files from this machine's
// clock with sub-second times (ext4 only with large inodes: its times then
// show nanoseconds).
bool KeepsFineTimes(std::uint32_t type) {
  switch (type) {
    case 0xEF53:      // ext4 (and ext2, ext3 through its driver)
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
      return true;
    default:
      return false;
  }
}

// The granularity of the kernel's file time stamps: they come from its
// coarse clock, which lags the fine one by up to one tick, and a tick is
// 10 ms at the most (HZ 100).
const std::int64_t kStampGranularity = 10000000;

}  // namespace

std::int64_t ChangeTimeWindow(FileHandle handle) {
  Forget();
  int fd = static_cast<int>(handle);
  std::uint32_t type = 0;
  struct stat info;
  if (fstat(fd, &info) != 0) return kNoChangeTime;
  // Whole seconds in the change time say the file system keeps no finer
  // ones, whatever it is (or, once in a billion, that it struck a second).
  if (!FileSystemType(fd, type) || !KeepsFineTimes(type) ||
      ChangedNanoseconds(info) % 1000000000 == 0)
    return kCoarseTimesWindow;
  // Twice the granularity and a millisecond: the fine clock the program
  // reads runs ahead of the stamps by up to one granule.
  return 2 * kStampGranularity + 1000000;
}

bool NameLeadsToOpenFile(const std::string& name, FileHandle handle,
                         const FileIdentity& identity) {
  Forget();
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return false;
  if (!SameIdentity(IdentityFromStat(info), identity)) return false;
  // The same file as the one open: a look at it, as fstat's would be.
  Remember(static_cast<int>(handle), info);
  return true;
}

namespace {

bool IsLinkItself(const std::string& name) {
  NamePlace place;
  bool link = FindPlace(name, false, place) == 0 && place.exists &&
              S_ISLNK(place.info.st_mode);
  ReleasePlace(place);
  return link;
}

NameKind KindOfPlace(const std::string& name, int error,
                     const NamePlace& place) {
  if (place.refused) return NameKind::kRefused;
  if (error == ENOENT || error == ENOTDIR || (error == 0 && !place.exists)) {
    // A link that leads nowhere is itself moved aside like a file.
    return IsLinkItself(name) ? NameKind::kFile : NameKind::kNothing;
  }
  if (error != 0) return NameKind::kFile;
  // Whatever such a name leads to, renaming it would rename a name of the
  // system, such as the link /dev/stdout, not a file of the user.
  if (IsOwnDescriptor(place)) return NameKind::kHeld;
  struct stat info = place.info;
  if (place.systemLink &&
      fstatat(place.folder, place.last.c_str(), &info, 0) != 0)
    return NameKind::kFile;
  if (IsStandardOutputFile(info)) return NameKind::kHeld;
  if (S_ISREG(info.st_mode)) return NameKind::kFile;
  if (S_ISDIR(info.st_mode)) return NameKind::kFolder;
  return NameKind::kOther;
}

}  // namespace

NameKind KindOfName(const std::string& name) {
  Forget();
  NamePlace place;
  int error = FindPlace(name, true, place);
  NameKind kind = KindOfPlace(name, error, place);
  ReleasePlace(place);
  return kind;
}

std::int64_t FileClock() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

// --- Identity of an opened file, and emptying it once checked ---------------

bool NameLeadsTo(const std::string& name, FileHandle handle) {
  Forget();
  struct stat named, opened;
  return stat(name.c_str(), &named) == 0 &&
         fstat(static_cast<int>(handle), &opened) == 0 &&
         ShowsSameFile(named, opened);
}

int EmptyOpenFile(FileHandle handle) {
  Forget();
  // A descriptor the process holds goes on from where it stands.
  if (WritesThroughStandardOutput(handle)) return 0;
  int fd = static_cast<int>(handle);
  struct stat info;
  if (fstat(fd, &info) != 0) return CodeFromErrno(errno);
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return 0;
  return ftruncate(fd, 0) == 0 ? 0 : CodeFromErrno(errno);
}

int StandardOutput(FileHandle& handle) {
  Forget();
  struct stat info;
  if (!standardOutputOpen || fstat(1, &info) != 0)
    return kInvalidHandle;  // started without one
  handle = 1;
  return 0;
}

namespace {

// What a name itself leads to, not following a link, as far as a link of
// it to another name leaves it unchanged: the change time moves with the
// count of links.
struct NameLook {
  dev_t device;
  ino_t inode;
  mode_t mode;
  off_t size;
  std::int64_t modifiedNanoseconds;
};

bool LookAtName(const NamePlace& name, NameLook& look) {
  struct stat info;
  if (fstatat(name.folder, name.last.c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
      0)
    return false;
  look = NameLook{info.st_dev, info.st_ino, info.st_mode, info.st_size,
                  ModifiedNanoseconds(info)};
  return true;
}

bool SameNameLook(const NameLook& a, const NameLook& b) {
  return a.device == b.device && a.inode == b.inode && a.mode == b.mode &&
         a.size == b.size && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

// Gives `from` the name `to` where the file system has no RENAME_NOREPLACE:
// link refuses to replace too.  The old name is removed only while it
// still leads to the file it led to before the link.  That is asked of the
// old name alone: a FUSE file system (sshfs) numbers its files by name, so
// the new name's inode number tells nothing about the old one's.
int LinkThenUnlink(const NamePlace& from, const NamePlace& to) {
  NameLook before;
  if (!LookAtName(from, before)) return errno;
  if (linkat(from.folder, from.last.c_str(), to.folder, to.last.c_str(), 0) !=
      0)
    return errno;
  NameLook after;
  if (!LookAtName(from, after) || !SameNameLook(before, after))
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
               ? 2
               : 3;
  }
  return CodeFromErrno(error);
}

int RenameNoReplaceUnheld(const std::string& from, const std::string& to) {
  NamePlace old, renamed;
  int error = FindPlace(from, false, old);
  int code = 0;
  if (error == ENOENT || (error == 0 && !old.exists)) code = kFileNotFound;
  else if (error != 0) code = CodeFromErrno(error);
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
  Forget();
  // Windows renames no file that another process holds open.  The read lock
  // keeps writers out while the file is renamed; a file that cannot be
  // opened or locked is renamed as the system allows.
  int fd = -1;
  if (OpenUnderRule(from, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, fd) !=
      0)
    fd = -1;
  if (fd >= 0 && LockWholeFile(fd, false) == LockResult::kRefused)
    return CloseRetaining(fd, kSharingViolation);
  if (fd >= 0 && LockedByAnother(fd)) return CloseRetaining(fd, kSharingViolation);
  int code = RenameNoReplaceUnheld(from, to);
  if (fd >= 0) close(fd);
  return code;
}

// --- Removing a file the run created ---------------------------------------

int RemoveCreatedFile(const std::string& name, const FileIdentity& identity) {
  Forget();
  if (!identity.valid) return kFileNotFound;
  // Found under the rule of shared folders, and removed in the folder the
  // look was taken in, so that no link turned meanwhile leads elsewhere.
  NamePlace place;
  int error = FindPlace(name, false, place);
  int code = 0;
  if (error != 0) {
    code = CodeForMissingName(error, name);
  } else if (!place.exists || !S_ISREG(place.info.st_mode) ||
             static_cast<std::uint64_t>(place.info.st_dev) != identity.device ||
             static_cast<std::uint64_t>(place.info.st_ino) != identity.inode) {
    code = kFileNotFound;  // the name leads to another file now
  } else if (unlinkat(place.folder, place.last.c_str(), 0) != 0) {
    code = CodeFromErrno(errno);
  }
  ReleasePlace(place);
  return code;
}

// --- A temporary file without a name --------------------------------------

int CreateUnnamedTemporary(FileHandle& handle) {
  Forget();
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

LocalDateTime ReadLocalClock() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  LocalDateTime clock;
  clock.year = local.tm_year + 1900;
  clock.month = local.tm_mon + 1;
  clock.day = local.tm_mday;
  clock.hour = local.tm_hour;
  clock.minute = local.tm_min;
  clock.second = local.tm_sec;
  return clock;
}

std::string ForbiddenNameBytes() { return std::string(); }

std::vector<std::string> CommandArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  return arguments;
}

void Exit(int status) { _exit(status); }

}  // namespace os

}  // namespace konvtal
