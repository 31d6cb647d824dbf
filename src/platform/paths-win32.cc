// What a name leads to, in the Win32 back end: the kind of file it names,
// whether it leads to a file the process holds open, and the bytes no name
// may hold.  A name's file is looked at in one call where the system has
// one (path_look-win32.h).
#include "platform/files.h"
#include "platform/path_look-win32.h"
#include "platform/win32_internal.h"

namespace konvtal {

namespace os {

namespace {

// The number of the existing file `name`; false also when the volume
// reports no file ID (KnownFileNumber).
bool FileNumberOf(const std::string& name, FileNumber& number) {
  HANDLE opened = OpenForAttributes(name);
  if (opened == INVALID_HANDLE_VALUE) return false;
  bool known = NumberOfHandle(opened, number);
  CloseHandle(opened);
  return known && KnownFileNumber(number);
}

}  // namespace

// An argument whose characters the ANSI code page cannot hold has a ? for
// each (CommandArguments).
bool HoldsWildcard(const std::string& name) {
  std::string::size_type start = name.compare(0, 4, "\\\\?\\") == 0 ? 4 : 0;
  return name.find_first_of("?*", start) != std::string::npos;
}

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

PathKind KindOfName(const std::string& name) {
  CountCall();
  if (IsStandardOutputFile(name)) return PathKind::kHeld;
  HANDLE opened = OpenForAttributes(name);
  if (opened == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // No file bears a name with a wildcard.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   HoldsWildcard(name)
               ? PathKind::kNothing
               : PathKind::kFile;
  }
  PathKind kind = PathKind::kOther;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(opened) == FILE_TYPE_DISK) {
    kind = GetFileInformationByHandle(opened, &info) &&
                   (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? PathKind::kFolder
               : PathKind::kFile;
  }
  CloseHandle(opened);
  return kind;
}

// One call by name (path_look-win32.h) against the file as its last
// reopen found it, held open since: the same file ID (the volume is the
// one noted at that reopen: the look does not show it; and it shows a
// 64-bit ID only, which is the whole ID only where the reopen found no
// high half), the same times, size and attributes, and the caller may
// still read it.  A system without such a call, and a name the look
// cannot reach, meet an open.  The look shows nothing that
// `shared.opened` does not hold already, so only the moment changes.
bool NameLeadsToOpenFile(const std::string& name, SharedReading& shared) {
  CountCall();
  const FileIdentity& identity = shared.opened;
  PathLook look;
  if (!identity.valid || !LookAtPath(name, look)) return false;
  // Whether a file shows FILE_ATTRIBUTE_NORMAL is a matter of how it is
  // asked; only the attributes themselves count.
  const DWORD kAsked = ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
  bool same =
      (look.access & FILE_READ_DATA) != 0 && KnownFileIndex(look.fileId) &&
      identity.inodeHigh == 0 && look.fileId == identity.inode &&
      look.size == identity.size &&
      NanosecondsFrom(static_cast<std::uint64_t>(look.lastWriteTime)) ==
          identity.modifiedNanoseconds &&
      NanosecondsFrom(static_cast<std::uint64_t>(look.changeTime)) ==
          identity.changedNanoseconds &&
      (look.attributes & kAsked) == (identity.mode & kAsked);
  if (same) shared.seenAt = CallsMade();
  return same;
}

bool NameLeadsTo(const std::string& name, FileHandle handle) {
  CountCall();
  FileNumber opened = {0, 0, 0};
  FileNumber named = {0, 0, 0};
  return GetFileType(ToHandle(handle)) == FILE_TYPE_DISK &&
         NumberOfHandle(ToHandle(handle), opened) &&
         FileNumberOf(name, named) && SameNumber(named, opened);
}

std::string ForbiddenNameBytes() {
  std::string bytes = "<>\"/\\|?*";
  for (char control = 1; control < 32; ++control) bytes += control;
  return bytes;
}

}  // namespace os

}  // namespace konvtal
