// What Linux's file systems do with their files' times, by the number
// fstatfs gives each (its f_type, the kernel's *_SUPER_MAGIC).
#include <sys/vfs.h>

#include <cstdint>

#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

namespace {

// The file systems whose times a server or a daemon sets: network file
// systems, where the server's clock and its own rules stamp a change, or
// none (SFTP has no change time), and whose attributes the client may
// serve from a cache; and FUSE, whose daemon sets any times it likes
// (sshfs, and fuseblk's ntfs-3g and exfat, and virtiofs).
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

}  // namespace

FileSystemTimes TimesOfFileSystem(int fd) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return FileSystemTimes::kUnknown;
  std::uint32_t type = static_cast<std::uint32_t>(info.f_type);
  if (TimesSetElsewhere(type)) return FileSystemTimes::kSetElsewhere;
  return KeepsFineTimes(type) ? FileSystemTimes::kKeptFine
                              : FileSystemTimes::kKept;
}

}  // namespace os

}  // namespace konvtal
