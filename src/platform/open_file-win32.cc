// What an open file is, in the Win32 back end: its kind, its identity, and
// whether its times can be trusted to show a change.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <atomic>
#include <cstring>
#include <cwchar>

#include "platform/files.h"
#include "platform/win32_calls.h"
#include "platform/win32_internal.h"

namespace konvtal {

namespace os {

namespace {

const ULONG kRemoteDevice = 0x10;  // FILE_REMOTE_DEVICE of the driver kit

// Counted by every thread that calls the system (an index's build reads
// with two).
std::atomic<std::uint64_t> callsMade{0};

// True when the open file lies on a volume of this machine's own disks
// (or a virtual disk of its own), not one a redirector serves.
bool OnLocalDisk(HANDLE handle) {
  // A file on a share (SMB, WebDAV, NFS, \\wsl$, a remote desktop's
  // drives) comes through a network redirector, which answers this for it;
  // for a local file it fails.
  FILE_REMOTE_PROTOCOL_INFO remote;
  if (GetFileInformationByHandleEx(handle, FileRemoteProtocolInfo, &remote,
                                   sizeof remote))
    return false;
  IO_STATUS_BLOCK status;
  FILE_FS_DEVICE_INFORMATION device;
  if (!NT_SUCCESS(NtQueryVolumeInformationFile(handle, &status, &device,
                                               sizeof device,
                                               FileFsDeviceInformation)) ||
      (device.Characteristics & kRemoteDevice) != 0)
    return false;
  switch (device.DeviceType) {
    case FILE_DEVICE_DISK:
    case FILE_DEVICE_DISK_FILE_SYSTEM:
    case FILE_DEVICE_VIRTUAL_DISK:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CountCall() { callsMade.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t CallsMade() {
  return callsMade.load(std::memory_order_relaxed);
}

// GetFileInformationByHandle gives the file index too, but asks the volume
// for its serial number at every call, which under wine costs about a
// millisecond against about 1.5 us for this query; FileIdInfo asks the
// volume as well.  The index is the whole file ID only where FileIdInfo
// gives no high half (NumberOfHandle).
bool FileIndexOfHandle(HANDLE handle, std::uint64_t& index) {
  IO_STATUS_BLOCK status;
  FILE_INTERNAL_INFORMATION internal;
  if (!NT_SUCCESS(NtQueryInformationFile(handle, &status, &internal,
                                         sizeof internal,
                                         FileInternalInformation)))
    return false;
  index = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
  return true;
}

bool NumberOfHandle(HANDLE handle, FileNumber& number) {
  FILE_ID_INFO id;
  if (FileIdInfoOf(handle, id)) {
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof id.FileId.Identifier, "128 bits");
    std::memcpy(halves, id.FileId.Identifier, sizeof halves);
    // The identifier's bytes are the ID's, lowest first.
    number = FileNumber{id.VolumeSerialNumber, halves[1], halves[0]};
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    number = FileNumber{info.dwVolumeSerialNumber, 0,
                        Join(info.nFileIndexHigh, info.nFileIndexLow)};
    return true;
  }
  // A handle the process was given by another system (wine's standard
  // output from a Unix file) shows no volume, only its index.
  std::uint64_t index = 0;
  if (!FileIndexOfHandle(handle, index)) return false;
  number = FileNumber{0, 0, index};
  return true;
}

FileKind KindOf(FileHandle handle) {
  CountCall();
  switch (GetFileType(ToHandle(handle))) {
    case FILE_TYPE_CHAR:
      return FileKind::kCharacterDevice;
    case FILE_TYPE_UNKNOWN:
      return FileKind::kUnknownKind;
    default:
      // FILE_TYPE_DISK, FILE_TYPE_PIPE, and the unused FILE_TYPE_REMOTE
      return FileKind::kDiskFileOrPipe;
  }
}

// The number, times, attributes and size of the open disk file, with
// `number` its number already; invalid for a folder.
FileIdentity IdentityWith(HANDLE handle, const FileNumber& number) {
  FileIdentity identity = {false, 0, 0, 0, 0, 0};
  FILE_BASIC_INFO times;
  FILE_STANDARD_INFO sizes;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &times,
                                    sizeof times) ||
      (times.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &sizes,
                                    sizeof sizes))
    return identity;
  identity.valid = true;
  identity.device = number.volume;
  identity.inodeHigh = number.idHigh;
  identity.inode = number.id;
  identity.size = static_cast<std::uint64_t>(sizes.EndOfFile.QuadPart);
  identity.modifiedNanoseconds = NanosecondsFrom(
      static_cast<std::uint64_t>(times.LastWriteTime.QuadPart));
  identity.changedNanoseconds =
      NanosecondsFrom(static_cast<std::uint64_t>(times.ChangeTime.QuadPart));
  identity.mode = times.FileAttributes;
  return identity;
}

FileIdentity IdentityOf(FileHandle handle) {
  CountCall();
  FileNumber number = {0, 0, 0};
  if (GetFileType(ToHandle(handle)) != FILE_TYPE_DISK ||
      !NumberOfHandle(ToHandle(handle), number))
    return FileIdentity{false, 0, 0, 0, 0, 0};
  return IdentityWith(ToHandle(handle), number);
}

// The volume and the whole file ID are read with the first reopen of a
// file and again only when the name leads to another file index, or the
// file's ID does not fit in the index; so a file put in the name's place
// from another volume with the very same index (and size and times) would
// pass for the file before it.  The kind of file is asked then too: a
// handle of the same index as the disk file before is that file.  Under
// wine these are the dearest queries: FileIdInfo and
// GetFileInformationByHandle ask the volume for its serial number (half a
// millisecond or more), GetFileType reads the file's first bytes and asks
// for its file system.  Times, attributes and size come from the same
// sources as IdentityOf's.
FileIdentity IdentityOfReopened(HANDLE handle, const FileIdentity& before) {
  std::uint64_t index = 0;
  FileNumber number = NumberOf(before);
  if (!before.valid || before.inodeHigh != 0 ||
      !FileIndexOfHandle(handle, index) || before.inode != index) {
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !NumberOfHandle(handle, number))
      return IdentityOf(FromHandle(handle));
  }
  return IdentityWith(handle, number);
}

bool TimesKeptBySystem(FileHandle handle) {
  CountCall();
  // Only the system's own NTFS and ReFS drivers are known to stamp every
  // change with this machine's clock.  exFAT and FAT keep no change time;
  // the file systems of redirectors (shares, virtual machines' shared
  // folders) and of user-mode drivers (WinFsp's FUSE-something) take the
  // times they are given.  A file without a known file ID cannot be told
  // from another that takes its name.
  wchar_t system[MAX_PATH + 1];
  FileNumber number = {0, 0, 0};
  return OnLocalDisk(ToHandle(handle)) &&
         GetVolumeInformationByHandleW(ToHandle(handle), nullptr, 0, nullptr,
                                       nullptr, nullptr, system,
                                       sizeof system / sizeof system[0]) &&
         (std::wcscmp(system, L"NTFS") == 0 ||
          std::wcscmp(system, L"ReFS") == 0) &&
         NumberOfHandle(ToHandle(handle), number) && KnownFileNumber(number);
}

std::int64_t ChangeTimeWindow(FileHandle handle) {
  CountCall();
  // FAT keeps no change time and shows none.  Nothing here says how fine a
  // volume's stamps are, so every other one is given the coarse window.
  FILE_BASIC_INFO times;
  if (!GetFileInformationByHandleEx(ToHandle(handle), FileBasicInfo, &times,
                                    sizeof times) ||
      times.ChangeTime.QuadPart == 0)
    return kNoChangeTime;
  return kCoarseTimesWindow;
}

}  // namespace os

}  // namespace konvtal
