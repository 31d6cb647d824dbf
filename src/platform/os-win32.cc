// The Win32 back end of files.h, clock.h and process.h.  The system's error
// codes are already the failure codes the rest of the program knows, so they
// pass through unchanged but for 100 to 106 (CodeFromLastError); the sharing rule comes from
// the share mode that every open asks for: others may read, nobody else may
// write.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/name_look-win32.h"
#include "platform/process.h"

namespace konvtal {

// The failure codes are this system's own.
static_assert(kFileNotFound == ERROR_FILE_NOT_FOUND &&
              kPathNotFound == ERROR_PATH_NOT_FOUND &&
              kTooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES &&
              kAccessDenied == ERROR_ACCESS_DENIED &&
              kInvalidHandle == ERROR_INVALID_HANDLE &&
              kNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY &&
              kSharingViolation == ERROR_SHARING_VIOLATION &&
              kDiskFull == ERROR_DISK_FULL &&
              kAlreadyExists == ERROR_ALREADY_EXISTS &&
              kFileTooLarge == ERROR_FILE_TOO_LARGE &&
              kFilenameTooLong == ERROR_FILENAME_EXCED_RANGE &&
              kBrokenPipe == ERROR_NO_DATA &&
              kDeviceIoError == ERROR_IO_DEVICE,
              "failure codes are Windows system error codes");

namespace os {
namespace {

// The code of the system call that has just failed.  A failure that the
// system leaves without a code must still not read as success, and one of
// the semaphore codes 100 to 106 not as one of the program's own.
int CodeFromLastError() {
  DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE
                                : OutsideOwnCodes(static_cast<int>(error));
}

// Handles travel through files.h as integers.
HANDLE ToHandle(FileHandle handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

FileHandle FromHandle(HANDLE handle) {
  return reinterpret_cast<FileHandle>(handle);
}

// True when `name` holds a wildcard, ? or *, after its \\?\ prefix if it
// has one: no file bears such a name.  An argument whose characters the
// ANSI code page cannot hold has a ? for each (CommandArguments).
bool HoldsWildcard(const std::string& name) {
  std::string::size_type start = name.compare(0, 4, "\\\\?\\") == 0 ? 4 : 0;
  return name.find_first_of("?*", start) != std::string::npos;
}

// A volume that keeps no file IDs (some network servers) reports 0, and
// ReFS all ones for an ID that does not fit in 64 bits: such a file is no
// file in particular, never the same as another.
bool KnownFileIndex(std::uint64_t index) {
  return index != 0 && index != ~std::uint64_t{0};
}

bool KnownFileId(const FILE_ID_128& id) {
  bool zero = true, ones = true;
  for (BYTE byte : id.Identifier) {
    zero = zero && byte == 0;
    ones = ones && byte == 0xFF;
  }
  return !zero && !ones;
}

int OpenFile(const std::string& name, DWORD access, DWORD disposition,
             FileHandle& handle) {
  if (HoldsWildcard(name)) return ERROR_INVALID_NAME;
  HANDLE opened = CreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return CodeFromLastError();
  handle = FromHandle(opened);
  return 0;
}

// The largest count one ReadFile or WriteFile call takes.
DWORD ChunkSize(std::size_t count) {
  const DWORD kLargest = 1u << 30;
  return count < kLargest ? static_cast<DWORD>(count) : kLargest;
}

std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

bool IsStandardOutputFile(const std::string& name);
int WriteThroughStandardOutput(FileHandle& handle);
int RefuseHiddenOrSystem(FileHandle handle, bool existed);
int RefuseStandardOutputFile(FileHandle handle);

// The handles that write through the standard output, until closed.
std::vector<FileHandle>& ThroughOutputs() {
  static std::vector<FileHandle> handles;
  return handles;
}

}  // namespace

void Init() {
  // The program runs unattended: a drive without a disk must fail the call,
  // not wait for someone to answer a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

int CreateForWriting(const std::string& name, CreateMode mode,
                     FileHandle& handle) {
  // An existing file is opened without emptying it and checked first, as
  // CREATE_ALWAYS would check it; a file another open holds is refused (32)
  // by the share modes before that.
  DWORD disposition = mode == CreateMode::kNew ? CREATE_NEW : OPEN_ALWAYS;
  if (mode != CreateMode::kNew && IsStandardOutputFile(name))
    return WriteThroughStandardOutput(handle);
  int code = OpenFile(name, GENERIC_WRITE, disposition, handle);
  if (code == ERROR_FILE_EXISTS) return kAlreadyExists;
  if (code != 0) return code;
  // OpenFile calls the system after CreateFileA no more.
  code = RefuseHiddenOrSystem(handle, GetLastError() == ERROR_ALREADY_EXISTS);
  if (code == 0 && mode == CreateMode::kEmpty) code = EmptyOpenFile(handle);
  if (code != 0) CloseHandle(ToHandle(handle));
  return code;
}

int OpenExisting(const std::string& name, FileHandle& handle) {
  int code = OpenFile(name, GENERIC_READ, OPEN_EXISTING, handle);
  return code == 0 ? RefuseStandardOutputFile(handle) : code;
}

namespace {

void NoteReopened(HANDLE opened, SharedReading& shared);
void ForgetReopened(HANDLE closed);
bool IsReopened(HANDLE handle);

}  // namespace

// Every open asks for its share mode itself: nothing is held between them.
// What `shared` keeps is what identifies the file, for IdentityOf, and,
// where the system can look at a name in one call, the file as this open
// found it (`opened`), for NameLeadsToOpenFile.  The open is
// OpenExisting's, kept apart from it as it runs for every data line that
// no look stands in for.
int ReopenExisting(const std::string& name, SharedReading& shared,
                   FileHandle& handle) {
  int code = OpenFile(name, GENERIC_READ, OPEN_EXISTING, handle);
  if (code == 0) code = RefuseStandardOutputFile(handle);
  if (code != 0) return code;
  NoteReopened(ToHandle(handle), shared);
  shared.opened = FileIdentity{false, 0, 0, 0, 0, 0};
  if (CanLookAtNames() && IsReopened(ToHandle(handle)))
    shared.opened = IdentityOf(handle);
  return 0;
}

void EndSharedReading(SharedReading& shared) { shared = SharedReading(); }

int Read(FileHandle handle, char* buffer, std::size_t capacity,
         std::size_t& got) {
  got = 0;
  DWORD read = 0;
  if (!ReadFile(ToHandle(handle), buffer, ChunkSize(capacity), &read,
                nullptr)) {
    int code = CodeFromLastError();
    return code == ERROR_BROKEN_PIPE ? 0 : code;
  }
  got = read;
  return 0;
}

int ReadAt(FileHandle handle, std::uint64_t offset, char* buffer,
           std::size_t capacity, std::size_t& got) {
  got = 0;
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  if (!ReadFile(ToHandle(handle), buffer, ChunkSize(capacity), &read, &at)) {
    int code = CodeFromLastError();
    return code == ERROR_HANDLE_EOF ? 0 : code;
  }
  got = read;
  return 0;
}

int Write(FileHandle handle, const char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(ToHandle(handle), bytes, ChunkSize(count), &written,
                   nullptr))
      return CodeFromLastError();
    // A disk that takes no more bytes may say so by taking none.
    if (written == 0) return ERROR_DISK_FULL;
    bytes += written;
    count -= written;
  }
  return 0;
}

int Close(FileHandle handle) {
  ForgetReopened(ToHandle(handle));
  std::vector<FileHandle>& through = ThroughOutputs();
  through.erase(std::remove(through.begin(), through.end(), handle),
                through.end());
  return CloseHandle(ToHandle(handle)) ? 0 : CodeFromLastError();
}

bool WritesThroughStandardOutput(FileHandle handle) {
  const std::vector<FileHandle>& through = ThroughOutputs();
  return std::find(through.begin(), through.end(), handle) != through.end();
}

FileKind KindOf(FileHandle handle) {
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

namespace {

// Nanoseconds since 1970, like the other back end, from a count of 100 ns
// steps since 1601.
std::int64_t NanosecondsFrom(std::uint64_t ticks) {
  const std::uint64_t kTicksFrom1601To1970 = 116444736000000000ull;
  return (static_cast<std::int64_t>(ticks) -
          static_cast<std::int64_t>(kTicksFrom1601To1970)) * 100;
}

}  // namespace

namespace {

// The file index of an open file.  GetFileInformationByHandle gives it too,
// but asks the volume for its serial number at every call, which under
// wine costs about a millisecond against about 1.5 us for this query;
// FileIdInfo asks the volume as well.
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

// The handle ReopenExisting gave last, with the volume serial number and
// file index of its file, until it is closed: neither can change while the
// handle is open, so IdentityOf asks the system only for the rest.
struct ReopenedFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};
ReopenedFile reopened;

// Notes the volume and index of the file `opened` for IdentityOf.  The
// serial number is read with the first reopen of a file and again only
// when the name leads to another file index; so a file put in the name's
// place from another volume with the very same index (and size and
// times) would pass for the file before it.
void NoteReopened(HANDLE opened, SharedReading& shared) {
  reopened = ReopenedFile();
  std::uint64_t index = 0;
  if (!FileIndexOfHandle(opened, index)) return;
  if (!shared.identified || shared.inode != index) {
    shared = SharedReading();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(opened, &info) ||
        Join(info.nFileIndexHigh, info.nFileIndexLow) != index)
      return;
    shared.identified = true;
    shared.device = info.dwVolumeSerialNumber;
    shared.inode = index;
  }
  reopened.handle = opened;
  reopened.volume = shared.device;
  reopened.index = index;
}

void ForgetReopened(HANDLE closed) {
  if (closed == reopened.handle) reopened = ReopenedFile();
}

// True for the handle ReopenExisting gave last, while it is open and its
// volume and index are noted.
bool IsReopened(HANDLE handle) { return handle == reopened.handle; }

// IdentityOf for the handle ReopenExisting gave last, from two cheap
// queries: times, attributes and size from the same sources as the full
// look below; the volume and index as noted at the reopen.
FileIdentity IdentityOfReopened(HANDLE handle) {
  FileIdentity identity = {false, 0, 0, 0, 0, 0};
  FILE_BASIC_INFO times;
  FILE_STANDARD_INFO sizes;
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &times,
                                    sizeof times) ||
      (times.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &sizes,
                                    sizeof sizes))
    return identity;
  identity.valid = true;
  identity.device = reopened.volume;
  identity.inode = reopened.index;
  identity.size = static_cast<std::uint64_t>(sizes.EndOfFile.QuadPart);
  identity.modifiedNanoseconds = NanosecondsFrom(
      static_cast<std::uint64_t>(times.LastWriteTime.QuadPart));
  identity.changedNanoseconds =
      NanosecondsFrom(static_cast<std::uint64_t>(times.ChangeTime.QuadPart));
  identity.mode = times.FileAttributes;
  return identity;
}

}  // namespace

FileIdentity IdentityOf(FileHandle handle) {
  if (ToHandle(handle) == reopened.handle)
    return IdentityOfReopened(ToHandle(handle));
  FileIdentity identity = {false, 0, 0, 0, 0, 0};
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO times;
  if (GetFileType(ToHandle(handle)) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(ToHandle(handle), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileInformationByHandleEx(ToHandle(handle), FileBasicInfo, &times,
                                    sizeof times))
    return identity;
  identity.valid = true;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = Join(info.nFileIndexHigh, info.nFileIndexLow);
  identity.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  identity.modifiedNanoseconds = NanosecondsFrom(Join(
      info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  identity.changedNanoseconds =
      NanosecondsFrom(static_cast<std::uint64_t>(times.ChangeTime.QuadPart));
  identity.mode = info.dwFileAttributes;
  return identity;
}

std::int64_t FileClock() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return NanosecondsFrom(Join(now.dwHighDateTime, now.dwLowDateTime));
}

namespace {

// Opens the existing file or folder `name` for its attributes only, which
// no share mode refuses.
HANDLE OpenForAttributes(const std::string& name) {
  if (HoldsWildcard(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// Volume serial number and file index of the existing file `name`; false
// also when the volume reports no file index (KnownFileIndex).
bool FileIndexOf(const std::string& name, std::uint64_t& volume,
                 std::uint64_t& index) {
  HANDLE opened = OpenForAttributes(name);
  if (opened == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(opened, &info) != 0;
  CloseHandle(opened);
  if (!known) return false;
  volume = info.dwVolumeSerialNumber;
  index = Join(info.nFileIndexHigh, info.nFileIndexLow);
  return KnownFileIndex(index);
}

// --- A name that leads to the standard output --------------------------

// What tells one disk file from another by its handle: the file ID, its
// volume and its creation time.
struct FileId {
  FILE_ID_INFO id;
  LARGE_INTEGER created;
};

bool FileIdOf(HANDLE handle, FileId& file) {
  FILE_BASIC_INFO times;
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(handle, FileIdInfo, &file.id,
                                    sizeof file.id) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &times,
                                    sizeof times))
    return false;
  file.created = times.CreationTime;
  return true;
}

// What tells the disk file the standard output handle writes; false when
// it writes none.
bool StandardOutputFileId(FileId& written) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != INVALID_HANDLE_VALUE && output != nullptr &&
         FileIdOf(output, written);
}

// True when the open file `opened` is the disk file `written` tells.  A
// handle the process was given by another system (wine's standard output
// from a Unix file) may show no volume: then the file ID and the creation
// time decide.  A file without a known ID is no file in particular.
bool IsFileOf(HANDLE opened, const FileId& written) {
  FileId named = {};
  return FileIdOf(opened, named) && KnownFileId(named.id.FileId) &&
         std::memcmp(&written.id.FileId, &named.id.FileId,
                     sizeof named.id.FileId) == 0 &&
         (written.id.VolumeSerialNumber == 0 ||
          written.id.VolumeSerialNumber == named.id.VolumeSerialNumber) &&
         written.created.QuadPart == named.created.QuadPart;
}

// True when `name` leads to the disk file the standard output handle
// writes.
bool IsStandardOutputFile(const std::string& name) {
  FileId written = {};
  if (!StandardOutputFileId(written)) return false;
  HANDLE opened = OpenForAttributes(name);
  if (opened == INVALID_HANDLE_VALUE) return false;
  bool same = IsFileOf(opened, written);
  CloseHandle(opened);
  return same;
}

// An input opened while an output writes through the standard output is
// refused (32) when it is the file the standard output writes, as the
// share modes of a file opened for writing refuse it: the wine of another
// system hands its standard output over without any.  Reading that file
// would meet the lines the run appends to it, without end.
int RefuseStandardOutputFile(FileHandle handle) {
  FileId written = {};
  if (ThroughOutputs().empty() || !StandardOutputFileId(written) ||
      !IsFileOf(ToHandle(handle), written))
    return 0;
  CloseHandle(ToHandle(handle));
  return ERROR_SHARING_VIOLATION;
}

// The output goes through the standard output handle itself, at the
// position it has reached: an open of its own would write from its own
// position over what the console writes, if the share modes let it open
// at all.  Nothing is emptied.
int WriteThroughStandardOutput(FileHandle& handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE),
                       GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return CodeFromLastError();
  handle = FromHandle(copy);
  ThroughOutputs().push_back(handle);
  return 0;
}

// --- An existing file that CREATE_ALWAYS would refuse -----------------------

// The outputs and Fejl.lst are opened without emptying them and emptied
// once checked.  CREATE_ALWAYS with normal attributes refuses (5) an
// existing file that is hidden or a system file, so such a file is refused
// here too, before anything of it changes.  `existed` says whether the
// open found the file there.
int RefuseHiddenOrSystem(FileHandle handle, bool existed) {
  FILE_BASIC_INFO basic;
  if (!existed || GetFileType(ToHandle(handle)) != FILE_TYPE_DISK)
    return 0;
  if (!GetFileInformationByHandleEx(ToHandle(handle), FileBasicInfo, &basic,
                                    sizeof basic))
    return CodeFromLastError();
  const DWORD kRefused = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  return (basic.FileAttributes & kRefused) != 0 ? ERROR_ACCESS_DENIED : 0;
}

}  // namespace

NameKind KindOfName(const std::string& name) {
  if (IsStandardOutputFile(name)) return NameKind::kHeld;
  HANDLE opened = OpenForAttributes(name);
  if (opened == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // No file bears a name with a wildcard.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   HoldsWildcard(name)
               ? NameKind::kNothing
               : NameKind::kFile;
  }
  NameKind kind = NameKind::kOther;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(opened) == FILE_TYPE_DISK) {
    kind = GetFileInformationByHandle(opened, &info) &&
                   (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? NameKind::kFolder
               : NameKind::kFile;
  }
  CloseHandle(opened);
  return kind;
}

namespace {

const ULONG kRemoteDevice = 0x10;  // FILE_REMOTE_DEVICE of the driver kit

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

bool TimesKeptBySystem(FileHandle handle) {
  // Only the system's own NTFS and ReFS drivers are known to stamp every
  // change with this machine's clock.  exFAT and FAT keep no change time;
  // the file systems of redirectors (shares, virtual machines' shared
  // folders) and of user-mode drivers (WinFsp's FUSE-something) take the
  // times they are given.  A file without a known file ID cannot be told
  // from another that takes its name.
  wchar_t system[MAX_PATH + 1];
  std::uint64_t index = 0;
  return OnLocalDisk(ToHandle(handle)) &&
         GetVolumeInformationByHandleW(ToHandle(handle), nullptr, 0, nullptr,
                                       nullptr, nullptr, system,
                                       sizeof system / sizeof system[0]) &&
         (std::wcscmp(system, L"NTFS") == 0 ||
          std::wcscmp(system, L"ReFS") == 0) &&
         FileIndexOfHandle(ToHandle(handle), index) && KnownFileIndex(index);
}

std::int64_t ChangeTimeWindow(FileHandle handle) {
  // FAT keeps no change time and shows none.  Nothing here says how fine a
  // volume's stamps are, so every other one is given the coarse window.
  FILE_BASIC_INFO times;
  if (!GetFileInformationByHandleEx(ToHandle(handle), FileBasicInfo, &times,
                                    sizeof times) ||
      times.ChangeTime.QuadPart == 0)
    return kNoChangeTime;
  return kCoarseTimesWindow;
}

// One call by name (name_look-win32.h) against the file as its last
// reopen found it, held open in `handle` since: the same file ID (the
// volume is the one noted at that reopen: the look does not show it), the
// same times, size and attributes, and the caller may still read it.  A
// system without such a call, and a name the look cannot reach, meet an
// open.
bool NameLeadsToOpenFile(const std::string& name, FileHandle handle,
                         const FileIdentity& identity) {
  NameLook look;
  if (!identity.valid || !IsReopened(ToHandle(handle)) ||
      !LookAtName(name, look))
    return false;
  // Whether a file shows FILE_ATTRIBUTE_NORMAL is a matter of how it is
  // asked; only the attributes themselves count.
  const DWORD kAsked = ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
  return (look.access & FILE_READ_DATA) != 0 && KnownFileIndex(look.fileId) &&
         look.fileId == identity.inode && look.size == identity.size &&
         NanosecondsFrom(static_cast<std::uint64_t>(look.lastWriteTime)) ==
             identity.modifiedNanoseconds &&
         NanosecondsFrom(static_cast<std::uint64_t>(look.changeTime)) ==
             identity.changedNanoseconds &&
         (look.attributes & kAsked) == (identity.mode & kAsked);
}

// --- Identity of an opened file, and emptying it once checked ---------------

bool NameLeadsTo(const std::string& name, FileHandle handle) {
  BY_HANDLE_FILE_INFORMATION opened;
  std::uint64_t volume, index;
  return GetFileType(ToHandle(handle)) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(ToHandle(handle), &opened) &&
         FileIndexOf(name, volume, index) &&
         volume == opened.dwVolumeSerialNumber &&
         index == Join(opened.nFileIndexHigh, opened.nFileIndexLow);
}

int EmptyOpenFile(FileHandle handle) {
  // The standard output goes on from where it stands.
  if (WritesThroughStandardOutput(handle) ||
      GetFileType(ToHandle(handle)) != FILE_TYPE_DISK)
    return 0;
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(ToHandle(handle), start, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(ToHandle(handle)))
    return CodeFromLastError();
  return 0;
}

int StandardOutput(FileHandle& handle) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE) return CodeFromLastError();
  if (output == nullptr) return ERROR_INVALID_HANDLE;  // started without one
  handle = FromHandle(output);
  return 0;
}

// --- Removing a file the run created ---------------------------------------

int RemoveCreatedFile(const std::string& name, const FileIdentity& identity) {
  if (!identity.valid || !KnownFileIndex(identity.inode))
    return ERROR_FILE_NOT_FOUND;
  // The name itself, not a link it may have become; shared with nobody, so
  // that no other open of the file is cut short.
  HANDLE opened = INVALID_HANDLE_VALUE;
  if (!HoldsWildcard(name))
    opened = CreateFileA(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (opened == INVALID_HANDLE_VALUE) return CodeFromLastError();
  // A name that leads to another file now, or to one that shows no
  // identity, is left alone.
  BY_HANDLE_FILE_INFORMATION info;
  bool same = GetFileInformationByHandle(opened, &info) &&
              info.dwVolumeSerialNumber == identity.device &&
              Join(info.nFileIndexHigh, info.nFileIndexLow) == identity.inode;
  FILE_DISPOSITION_INFO disposition = {TRUE};
  int code = ERROR_FILE_NOT_FOUND;
  if (same)
    code = SetFileInformationByHandle(opened, FileDispositionInfo,
                                      &disposition, sizeof disposition)
               ? 0
               : CodeFromLastError();
  CloseHandle(opened);
  return code;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  // MoveFileA never replaces; a taken name may come back as either code.
  if (HoldsWildcard(from) || HoldsWildcard(to)) return ERROR_INVALID_NAME;
  if (MoveFileA(from.c_str(), to.c_str())) return 0;
  int code = CodeFromLastError();
  return code == ERROR_FILE_EXISTS ? kAlreadyExists : code;
}

int CreateUnnamedTemporary(FileHandle& handle) {
  char folder[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0) return CodeFromLastError();
  if (length > MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  // GetTempFileNameA makes an empty file of a name of its own choice; the
  // open below takes that file over and deletes it when closed, the system
  // closing it at the latest when the process ends.
  char name[MAX_PATH];
  if (GetTempFileNameA(folder, "knv", 0, name) == 0) return CodeFromLastError();
  HANDLE opened = CreateFileA(
      name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    int code = CodeFromLastError();
    DeleteFileA(name);
    return code;
  }
  handle = FromHandle(opened);
  return 0;
}

LocalDateTime ReadLocalClock() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalDateTime clock;
  clock.year = now.wYear;
  clock.month = now.wMonth;
  clock.day = now.wDay;
  clock.hour = now.wHour;
  clock.minute = now.wMinute;
  clock.second = now.wSecond;
  return clock;
}

std::string ForbiddenNameBytes() {
  std::string bytes = "<>\"/\\|?*";
  for (char control = 1; control < 32; ++control) bytes += control;
  return bytes;
}

std::string_view ProgramFileName() {
  // The longest path Windows has fits; a full buffer means a cut name.
  static char path[32768];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "KONVTAL.exe";
  const char* end = path + length;
  const char* start = end;
  while (start > path && start[-1] != '\\') --start;
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

std::uintptr_t ImageBase() {
  return reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
}

// Large pages need a privilege that a user's program does not hold.
void PreferLargePages(void* /*start*/, std::size_t /*bytes*/) {}

namespace {

// `count` UTF-16 units at `wide` in the code page `page`, with `flags`;
// `exact` false when a character could not be held.  An empty text for a
// failed conversion.
std::string FromWide(UINT page, DWORD flags, const wchar_t* wide, int count,
                     bool& exact) {
  // The UTF-8 code pages take no default character.
  bool utf8 = page == CP_UTF8;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  const char* fill = utf8 ? nullptr : "?";
  exact = true;
  if (count == 0) return std::string();
  int size = WideCharToMultiByte(page, flags, wide, count, nullptr, 0, fill,
                                 used);
  std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size <= 0 ||
      WideCharToMultiByte(page, flags, wide, count, bytes.data(), size, fill,
                          used) != size) {
    exact = false;
    return std::string();
  }
  exact = usedDefault == FALSE;
  return bytes;
}

// The argument `text`, split from the line in UTF-8, in the ANSI code page
// the program's names are in.  No best fit: a character the code page
// cannot hold becomes a ?, a wildcard, so that the argument is a name no
// file bears and is reported as such, never taken for a name that differs
// from it (a "best fit" l for an l with a stroke).
std::string InAnsiCodePage(const std::string& text) {
  int count = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                  static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(count > 0 ? static_cast<std::size_t>(count) : 0, L'\0');
  if (count > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        wide.data(), count);
  UINT page = GetACP();
  DWORD flags = page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  bool exact = false;
  std::string bytes = FromWide(page, flags, wide.data(), count, exact);
  if (!exact && bytes.find('?') == std::string::npos) bytes += '?';
  return bytes;
}

}  // namespace

std::vector<std::string> CommandArguments(int /*argc*/, char** /*argv*/) {
  // The C runtime's argv follows other quoting rules; the program splits the
  // line the system holds itself.  It is taken as the system holds it, in
  // UTF-16, and split in UTF-8, whose bytes of the separators and quotes
  // are those of the ANSI code page and stand for nothing else; each
  // argument then goes to the ANSI code page by itself.
  const wchar_t* line = GetCommandLineW();
  bool exact = false;
  std::vector<std::string> arguments = SplitCommandLine(
      FromWide(CP_UTF8, 0, line, static_cast<int>(std::wcslen(line)), exact));
  if (!arguments.empty()) arguments.erase(arguments.begin());
  for (std::string& argument : arguments) argument = InAnsiCodePage(argument);
  return arguments;
}

void Exit(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace os

}  // namespace konvtal
