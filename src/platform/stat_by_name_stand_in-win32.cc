// The stand-in of NtQueryInformationByName (win32_calls.h) for the test
// build, made of calls that every system has: an open for attributes, which
// no share mode refuses; the handle's file ID, times, size, attributes and
// reparse tag; and the caller's right to read, as an open for reading shows
// it.  Several calls where the system makes one, and an open where it makes
// none, but the same answer.
//
// With KONVTAL_STAND_IN_STAT_BY_NAME=lacking in the environment it answers
// as a system without the call, once: the first call fails with
// kInvalidInfoClass, and every later one gives the file as it was at that
// first call, so that a program that asks again after the first failure
// takes a changed file for the one it saw.
#include <cstdlib>
#include <cstring>

#include "platform/win32_calls.h"

namespace konvtal {

namespace os {

namespace {

const ULONG kEveryShare =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Folders too, as the system's call looks at them.
const ULONG kOpenOptions =
    FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT;

NTSTATUS Query(HANDLE handle, void* info, ULONG size,
               FILE_INFORMATION_CLASS what) {
  IO_STATUS_BLOCK status;
  return NtQueryInformationFile(handle, &status, info, size, what);
}

NTSTATUS Stat(POBJECT_ATTRIBUTES path, FileStatInformation& stat) {
  HANDLE opened = nullptr;
  IO_STATUS_BLOCK status;
  NTSTATUS code = NtOpenFile(&opened, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             path, &status, kEveryShare, kOpenOptions);
  if (!NT_SUCCESS(code)) return code;
  FILE_INTERNAL_INFORMATION internal;
  FILE_BASIC_INFORMATION basic;
  FILE_STANDARD_INFORMATION standard;
  FILE_ATTRIBUTE_TAG_INFORMATION tag;
  if (NT_SUCCESS(code = Query(opened, &internal, sizeof internal,
                              FileInternalInformation)) &&
      NT_SUCCESS(code = Query(opened, &basic, sizeof basic,
                              FileBasicInformation)) &&
      NT_SUCCESS(code = Query(opened, &standard, sizeof standard,
                              FileStandardInformation)))
    code = Query(opened, &tag, sizeof tag, FileAttributeTagInformation);
  NtClose(opened);
  if (!NT_SUCCESS(code)) return code;
  stat = FileStatInformation();
  stat.FileId = internal.IndexNumber;
  stat.CreationTime = basic.CreationTime;
  stat.LastAccessTime = basic.LastAccessTime;
  stat.LastWriteTime = basic.LastWriteTime;
  stat.ChangeTime = basic.ChangeTime;
  stat.AllocationSize = standard.AllocationSize;
  stat.EndOfFile = standard.EndOfFile;
  stat.FileAttributes = basic.FileAttributes;
  stat.ReparseTag = tag.ReparseTag;
  stat.NumberOfLinks = standard.NumberOfLinks;
  stat.EffectiveAccess = FILE_READ_ATTRIBUTES;
  HANDLE reading = nullptr;
  if (NT_SUCCESS(NtOpenFile(&reading, FILE_READ_DATA | SYNCHRONIZE, path,
                            &status, kEveryShare, kOpenOptions))) {
    stat.EffectiveAccess |= FILE_READ_DATA;
    NtClose(reading);
  }
  return 0;
}

// The answers of a system that lacks the call (see the top of this file).
struct Lacking {
  bool asked = false;
  bool seen = false;
  FileStatInformation first = {};
};

}  // namespace

NTSTATUS StatByName(POBJECT_ATTRIBUTES path, FileStatInformation& stat) {
  static const bool lacking = [] {
    const char* mode = std::getenv("KONVTAL_STAND_IN_STAT_BY_NAME");
    return mode != nullptr && std::strcmp(mode, "lacking") == 0;
  }();
  if (!lacking) return Stat(path, stat);
  static Lacking state;
  if (!state.asked) {
    state.asked = true;
    state.seen = NT_SUCCESS(Stat(path, state.first));
    return kInvalidInfoClass;
  }
  if (!state.seen) return kInvalidInfoClass;
  stat = state.first;
  return 0;
}

}  // namespace os

}  // namespace konvtal
