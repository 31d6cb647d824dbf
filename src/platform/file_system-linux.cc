// What Linux's file systems do with their files' times, and on which
// devices the files they show lie, by the number fstatfs gives each (its
// f_type, the kernel's *_SUPER_MAGIC) and, for an overlay, its mount in
// /proc/self/mountinfo.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

const std::uint32_t kOverlay = 0x794C7630;

// Local file systems whose every file is one of their own, on their own
// device: two files on two of them are two files, however alike they look
// (loop-mounted copies of one image, snapshots of one volume).
bool ShowsOwnFilesOnly(std::uint32_t type) {
  switch (type) {
    case 0xEF53:      // ext4 (and ext2, ext3 through its driver)
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs, its snapshots and subvolumes included
    case 0xF2F52010:  // F2FS
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0x4D44:      // FAT
    case 0x2011BAB0:  // exFAT
      return true;
    default:
      return false;
  }
}

// Linux stacks an overlay on an overlay at the most.
const int kDeepestStack = 1;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(
        start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// `text` with the kernel's escapes of /proc/self/mountinfo undone: a
// backslash and three octal digits stand for one byte (a blank, a comma, a
// colon in a folder's name).
std::string Unescaped(const std::string& text) {
  auto octal = [&text](std::size_t i) {
    return text[i] >= '0' && text[i] <= '7';
  };
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && octal(i + 1) &&
        octal(i + 2) && octal(i + 3)) {
      plain += static_cast<char>((text[i + 1] - '0') * 64 +
                                 (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

bool ReadWhole(const char* path, std::string& text) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[4096];
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0)
    text.append(block, static_cast<std::size_t>(n));
  close(fd);
  return n == 0;
}

// The number of the mount that the file open as `fd`, or where it is -1,
// the file `name` leads to, lies on, as /proc/self/mountinfo numbers them.
bool MountOf(int fd, const char* name, std::string& mount) {
  struct statx info;
  if ((fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info)
               : statx(AT_FDCWD, name, 0, STATX_MNT_ID, &info)) != 0 ||
      (info.stx_mask & STATX_MNT_ID) == 0)
    return false;
  mount = std::to_string(info.stx_mnt_id);
  return true;
}

// The folders of the layers of the overlay mounted as `mount`, as
// /proc/self/mountinfo names them: false where it shows no such overlay,
// or names a folder by a relative name, which would be looked up from
// here, not from where the overlay was mounted.
bool LayerFolders(const std::string& mount, std::vector<std::string>& folders) {
  std::string table;
  if (!ReadWhole("/proc/self/mountinfo", table)) return false;
  for (const std::string& line : Split(table, '\n')) {
    // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [FIELDS...] - TYPE SOURCE
    // SUPER-OPTIONS
    std::vector<std::string> fields = Split(line, ' ');
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields[0] != mount || dash + 3 >= fields.size() ||
        fields[dash + 1] != "overlay")
      continue;
    // lowerdir= lists its layers between colons (two before the data-only
    // ones); lowerdir+= and datadir+= give one each.
    for (const std::string& option : Split(fields[dash + 3], ',')) {
      std::string::size_type equals = option.find('=');
      std::string key = option.substr(0, equals);
      if (equals == std::string::npos ||
          (key != "lowerdir" && key != "lowerdir+" && key != "datadir+" &&
           key != "upperdir"))
        continue;
      std::string value = option.substr(equals + 1);
      std::vector<std::string> parts = key == "lowerdir"
                                           ? Split(value, ':')
                                           : std::vector<std::string>{value};
      for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (part[0] != '/') return false;
        folders.push_back(Unescaped(part));
      }
    }
    return !folders.empty();
  }
  return false;
}

// Adds the devices of the layers of the overlay that the file open as
// `fd`, or the one `name` leads to, lies on, and of their layers where one
// is an overlay in turn.  An overlay's files show its own device, or one
// it makes up for each layer on another file system: only its mount tells
// where they lie.
bool AddLayers(int fd, const char* name, int depth,
               std::vector<std::uint64_t>& devices) {
  std::string mount;
  std::vector<std::string> folders;
  if (depth > kDeepestStack || !MountOf(fd, name, mount) ||
      !LayerFolders(mount, folders))
    return false;
  for (const std::string& folder : folders) {
    struct stat info;
    struct statfs system;
    if (stat(folder.c_str(), &info) != 0 ||
        statfs(folder.c_str(), &system) != 0)
      return false;
    devices.push_back(static_cast<std::uint64_t>(info.st_dev));
    std::uint32_t type = static_cast<std::uint32_t>(system.f_type);
    if (type == kOverlay) {
      if (!AddLayers(-1, folder.c_str(), depth + 1, devices)) return false;
    } else if (!ShowsOwnFilesOnly(type)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool DevicesBelow(int fd, const char* name,
                  std::vector<std::uint64_t>& devices) {
  struct statfs system;
  if ((fd >= 0 ? fstatfs(fd, &system) : statfs(name, &system)) != 0)
    return false;
  std::uint32_t type = static_cast<std::uint32_t>(system.f_type);
  if (ShowsOwnFilesOnly(type)) return true;
  // The locks on an overlay's file are its own, not its layer's file's.
  return type == kOverlay && AddLayers(fd, name, 0, devices);
}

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
