// Opening, creating and reopening files in the Win32 back end, and the
// unnamed temporary file.  The sharing rule comes from the share mode that
// every open asks for: others may read, nobody else may write.
#include "platform/files.h"
#include "platform/win32_internal.h"

namespace konvtal {

namespace os {

namespace {

int OpenFile(const std::string& name, DWORD access, DWORD disposition,
             FileHandle& handle) {
  if (HoldsWildcard(name)) return ERROR_INVALID_NAME;
  HANDLE opened = CreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return CodeFromLastError();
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

int CreateForWriting(const std::string& name, CreateMode mode,
                     FileHandle& handle) {
  CountCall();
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
  CountCall();
  int code = OpenFile(name, GENERIC_READ, OPEN_EXISTING, handle);
  return code == 0 ? RefuseStandardOutputFile(handle) : code;
}

// Every open asks for its share mode itself: nothing is held between them.
// What `shared` keeps is the file as this open found it.  The open is
// OpenExisting's, kept apart from it as it runs for every data line that
// no look stands in for.
int ReopenExisting(const std::string& name, SharedReading& shared,
                   FileHandle& handle) {
  CountCall();
  FileHandle opened = kNoFile;
  int code = OpenFile(name, GENERIC_READ, OPEN_EXISTING, opened);
  if (code == 0) code = RefuseStandardOutputFile(opened);
  if (code != 0) return code;
  shared.opened = IdentityOfReopened(ToHandle(opened), shared.opened);
  shared.seenAt = CallsMade();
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
