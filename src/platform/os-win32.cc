// The Win32 back end of files.h, clock.h and process.h.  The system's error
// codes are already the failure codes the rest of the program knows, so they
// pass through unchanged but for 100 to 106 (CodeFromLastError); the sharing rule comes from
// the share mode that every open asks for: others may read, nobody else may
// write.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/files.h"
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

int OpenFile(const std::string& name, DWORD access, DWORD disposition,
             FileHandle& handle) {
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
  // CREATE_ALWAYS empties an existing file only once the share modes allow
  // the open, so a file another open holds is refused (32) intact.
  DWORD disposition = CREATE_ALWAYS;
  if (mode == CreateMode::kKeep) disposition = OPEN_ALWAYS;
  if (mode == CreateMode::kNew) disposition = CREATE_NEW;
  if (mode != CreateMode::kNew && IsStandardOutputFile(name))
    return WriteThroughStandardOutput(handle);
  int code = OpenFile(name, GENERIC_WRITE, disposition, handle);
  return code == ERROR_FILE_EXISTS ? kAlreadyExists : code;
}

int OpenExisting(const std::string& name, FileHandle& handle) {
  return OpenFile(name, GENERIC_READ, OPEN_EXISTING, handle);
}

namespace {

void NoteReopened(HANDLE opened, SharedReading& shared);
void ForgetReopened(HANDLE closed);

}  // namespace

// Every open asks for its share mode itself: nothing is held between them.
// What `shared` keeps is what identifies the file, for IdentityOf; its
// `opened` is left unset, as no look at a name stands in for an open here.
// The open is OpenExisting's, kept apart from it as it runs for every data
// line.
int ReopenExisting(const std::string& name, SharedReading& shared,
                   FileHandle& handle) {
  int code = OpenFile(name, GENERIC_READ, OPEN_EXISTING, handle);
  if (code == 0) NoteReopened(ToHandle(handle), shared);
  return code;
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
  return CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// Volume serial number and file index of the existing file `name`.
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
  return true;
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

// True when `name` leads to the disk file the standard output handle
// writes.  A handle the process was given by another system (wine's
// standard output from a Unix file) may show no volume: then the file ID
// and the creation time decide.
bool IsStandardOutputFile(const std::string& name) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  FileId written = {}, named = {};
  if (output == INVALID_HANDLE_VALUE || output == nullptr ||
      !FileIdOf(output, written))
    return false;
  HANDLE opened = OpenForAttributes(name);
  if (opened == INVALID_HANDLE_VALUE) return false;
  bool known = FileIdOf(opened, named);
  CloseHandle(opened);
  return known &&
         std::memcmp(&written.id.FileId, &named.id.FileId,
                     sizeof named.id.FileId) == 0 &&
         (written.id.VolumeSerialNumber == 0 ||
          written.id.VolumeSerialNumber == named.id.VolumeSerialNumber) &&
         written.created.QuadPart == named.created.QuadPart;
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

}  // namespace

NameKind KindOfName(const std::string& name) {
  if (IsStandardOutputFile(name)) return NameKind::kHeld;
  HANDLE opened = OpenForAttributes(name);
  if (opened == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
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

bool TimesKeptBySystem(FileHandle handle) {
  // A file on a share (SMB, WebDAV, NFS, \\wsl$) comes through a network
  // redirector, which answers this for it; for a local file it fails.
  FILE_REMOTE_PROTOCOL_INFO remote;
  if (GetFileInformationByHandleEx(ToHandle(handle), FileRemoteProtocolInfo,
                                   &remote, sizeof remote))
    return false;
  // WinFsp's FUSE layer (sshfs-win among others) names its file systems
  // FUSE-something.
  wchar_t system[MAX_PATH + 1];
  return !GetVolumeInformationByHandleW(ToHandle(handle), nullptr, 0, nullptr,
                                        nullptr, nullptr, system,
                                        sizeof system / sizeof system[0]) ||
         std::wcsncmp(system, L"FUSE", 4) != 0;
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

// A look by name shows no change time here: every reopen opens the file.
bool NameLeadsToOpenFile(const std::string& /*name*/, FileHandle /*handle*/,
                         const FileIdentity& /*identity*/) {
  return false;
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

int RenameNoReplace(const std::string& from, const std::string& to) {
  // MoveFileA never replaces; a taken name may come back as either code.
  if (MoveFileA(from.c_str(), to.c_str())) return 0;
  int code = CodeFromLastError();
  return code == ERROR_FILE_EXISTS ? kAlreadyExists : code;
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

std::vector<std::string> CommandArguments(int /*argc*/, char** /*argv*/) {
  // The C runtime's argv follows other quoting rules; the program splits the
  // line the system holds itself.
  std::vector<std::string> arguments = SplitCommandLine(GetCommandLineA());
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

void Exit(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace os

}  // namespace konvtal
