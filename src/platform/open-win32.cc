// Opening, creating and reopening files in the Win32 back end, and the
// unnamed temporary file.  The sharing rule comes from the share mode that
// every open asks for: others may read, nobody else may write.  A file
// that another program holds for a moment (a virus scanner, an indexer, a
// backup or sync client) is waited for, briefly.
#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/win32_calls.h"
#include "platform/win32_internal.h"

namespace konvtal {

namespace os {

namespace {

// The files this process holds open by name, until closed.
std::vector<FileHandle>& HeldFiles() {
  static std::vector<FileHandle> handles;
  return handles;
}

// True when `name` leads to a file this process holds open: its share
// mode refuses the call for as long as the run goes on.
bool HeldByThisProcess(const std::string& name) {
  const std::vector<FileHandle>& held = HeldFiles();
  return std::any_of(held.begin(), held.end(), [&name](FileHandle handle) {
    return NameLeadsTo(name, handle);
  });
}

// The last part of `name` without the dots and blanks that the system
// drops from its end, and a device's colon.
std::string LastPart(const std::string& name) {
  std::string::size_type start = name.find_last_of("\\/");
  std::string part = name.substr(start == std::string::npos ? 0 : start + 1);
  if (!part.empty() && part.back() == ':') part.pop_back();
  while (!part.empty() && (part.back() == '.' || part.back() == ' '))
    part.pop_back();
  return part;
}

// Windows 10 opens the device NUL for nul.cmd, CON for con.asb: a name
// with an extension that opened a character device names no file, and is
// refused (123) rather than written to the device or read from the
// keyboard.  A bare device name (NUL, CON, \\.\COM1) opens the device it
// asks for; a system that reserves no name with an extension opens a file.
// The handle is closed when refused.
int RefuseDeviceOfExtension(FileHandle handle, const std::string& name) {
  if (LastPart(name).find('.') == std::string::npos ||
      GetFileType(ToHandle(handle)) != FILE_TYPE_CHAR)
    return 0;
  CloseHandle(ToHandle(handle));
  return ERROR_INVALID_NAME;
}

int OpenFile(const std::string& name, DWORD access, DWORD disposition,
             FileHandle& handle, bool& existed) {
  if (HoldsWildcard(name)) return ERROR_INVALID_NAME;
  BriefHold hold;
  HANDLE opened = INVALID_HANDLE_VALUE;
  int code = 0;
  // An open for reading meets a hold for writing, which lasts (an editor's
  // or a spreadsheet's); only writes wait for a brief one.
  do {
    opened = CallCreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened != INVALID_HANDLE_VALUE) break;
    code = CodeFromLastError();
  } while ((access & GENERIC_WRITE) != 0 &&
           WaitOutBriefHold(hold, code, name));
  if (opened == INVALID_HANDLE_VALUE) return code;
  existed = GetLastError() == ERROR_ALREADY_EXISTS;
  handle = FromHandle(opened);
  return 0;
}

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

bool WaitOutBriefHold(BriefHold& hold, int code, const std::string& name) {
  if (!hold.waiting) {
    // A read-only file and a folder refuse a write for good, and so does a
    // name that leads nowhere (its folder refuses it), or to a file this
    // process holds itself.
    DWORD attributes = GetFileAttributesA(name.c_str());
    const DWORD kLasting = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
    if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) ||
        attributes == INVALID_FILE_ATTRIBUTES ||
        (code == ERROR_ACCESS_DENIED && (attributes & kLasting) != 0) ||
        HeldByThisProcess(name))
      return false;
    hold.waiting = true;
    hold.started = GetTickCount64();
  }
  if (GetTickCount64() - hold.started >= BriefHoldBound()) return false;
  const DWORD kStep = 50;  // ms
  Sleep(kStep);
  return true;
}

void NoteHeld(FileHandle handle) { HeldFiles().push_back(handle); }

void ForgetHeld(FileHandle handle) {
  std::vector<FileHandle>& held = HeldFiles();
  held.erase(std::remove(held.begin(), held.end(), handle), held.end());
}

int CreateForWriting(const std::string& name, CreateMode mode,
                     FileHandle& handle) {
  CountCall();
  // An existing file is opened without emptying it and checked first, as
  // CREATE_ALWAYS would check it; a file another open holds is refused (32)
  // by the share modes before that.
  DWORD disposition = mode == CreateMode::kNew ? CREATE_NEW : OPEN_ALWAYS;
  if (mode != CreateMode::kNew && IsStandardOutputFile(name))
    return WriteThroughStandardOutput(handle);
  bool existed = false;
  int code = OpenFile(name, GENERIC_WRITE, disposition, handle, existed);
  if (code == ERROR_FILE_EXISTS) return kAlreadyExists;
  if (code == 0) code = RefuseDeviceOfExtension(handle, name);
  if (code != 0) return code;
  code = RefuseHiddenOrSystem(handle, existed);
  if (code == 0 && mode == CreateMode::kEmpty) code = EmptyOpenFile(handle);
  if (code != 0) {
    CloseHandle(ToHandle(handle));
    return code;
  }
  NoteHeld(handle);
  return 0;
}

int OpenExisting(const std::string& name, FileHandle& handle) {
  CountCall();
  bool existed = false;
  int code = OpenFile(name, GENERIC_READ, OPEN_EXISTING, handle, existed);
  if (code == 0) code = RefuseDeviceOfExtension(handle, name);
  if (code == 0) code = RefuseStandardOutputFile(handle);
  if (code == 0) NoteHeld(handle);
  return code;
}

// Every open asks for its share mode itself: nothing is held between them.
// What `shared` keeps is the file as this open found it.  The open is
// OpenExisting's, kept apart from it as it runs for every data line that
// no look stands in for.
int ReopenExisting(const std::string& name, SharedReading& shared,
                   FileHandle& handle) {
  CountCall();
  FileHandle opened = kNoFile;
  bool existed = false;
  int code = OpenFile(name, GENERIC_READ, OPEN_EXISTING, opened, existed);
  if (code == 0) code = RefuseStandardOutputFile(opened);
  if (code != 0) return code;
  // Only a file that is no regular one can be a device.
  FileIdentity identity = IdentityOfReopened(ToHandle(opened), shared.opened);
  if (!identity.valid) code = RefuseDeviceOfExtension(opened, name);
  if (code != 0) return code;
  shared.opened = identity;
  shared.seenAt = CallsMade();
  NoteHeld(opened);
  handle = opened;
  return 0;
}

void EndSharedReading(SharedReading& shared) { shared = SharedReading(); }

int CreateUnnamedTemporary(FileHandle& handle) {
  CountCall();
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

}  // namespace os

}  // namespace konvtal
