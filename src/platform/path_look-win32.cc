#include "platform/path_look-win32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

namespace konvtal {

namespace os {

namespace {

// FILE_STAT_INFORMATION of the driver kit, which the headers here lack.
struct FileStatInformation {
  LARGE_INTEGER FileId;
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER EndOfFile;
  ULONG FileAttributes;
  ULONG ReparseTag;
  ULONG NumberOfLinks;
  ACCESS_MASK EffectiveAccess;
};
const int kFileStatInformation = 68;

typedef NTSTATUS(NTAPI* QueryByName)(POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                     PVOID, ULONG, int);
typedef NTSTATUS(NTAPI* DosPathToNtPath)(PCWSTR, PUNICODE_STRING, PWSTR*,
                                         PVOID);
typedef VOID(NTAPI* FreeUnicodeString)(PUNICODE_STRING);

// The calls, taken from ntdll at the first look: a program that imported
// them would not start on a system without them.
struct Calls {
  bool asked = false;
  QueryByName query = nullptr;
  DosPathToNtPath toNtPath = nullptr;
  FreeUnicodeString free = nullptr;
};

Calls& TheCalls() {
  static Calls calls;
  if (!calls.asked) {
    calls.asked = true;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr) {
      // The cast through a function type of no arguments is how
      // GetProcAddress's result is meant to be used.
      calls.query = reinterpret_cast<QueryByName>(reinterpret_cast<void (*)()>(
          GetProcAddress(ntdll, "NtQueryInformationByName")));
      calls.toNtPath = reinterpret_cast<DosPathToNtPath>(
          reinterpret_cast<void (*)()>(GetProcAddress(
              ntdll, "RtlDosPathNameToNtPathName_U_WithStatus")));
      calls.free = reinterpret_cast<FreeUnicodeString>(
          reinterpret_cast<void (*)()>(
              GetProcAddress(ntdll, "RtlFreeUnicodeString")));
    }
    if (calls.toNtPath == nullptr || calls.free == nullptr)
      calls.query = nullptr;
  }
  return calls;
}

// The system's own path of the last name looked at, which the same name
// keeps for the whole run (the current folder does not change): the
// conversion is made once, as CreateFileA makes it at every open.
struct NtPath {
  std::string name;
  bool made = false;
  UNICODE_STRING path = {};
};

NtPath& LastPath() {
  static NtPath last;
  return last;
}

bool PathOf(const std::string& name, const Calls& calls,
            UNICODE_STRING*& path) {
  NtPath& last = LastPath();
  if (!last.made || last.name != name) {
    if (last.made) calls.free(&last.path);
    last = NtPath();
    int count = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    if (count <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), count) !=
            count ||
        !NT_SUCCESS(calls.toNtPath(wide.c_str(), &last.path, nullptr,
                                   nullptr)))
      return false;
    last.name = name;
    last.made = true;
  }
  path = &last.path;
  return true;
}

}  // namespace

bool LookAtPath(const std::string& name, PathLook& look) {
  const Calls& calls = TheCalls();
  UNICODE_STRING* path = nullptr;
  if (calls.query == nullptr || !PathOf(name, calls, path)) return false;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, path, OBJ_CASE_INSENSITIVE, nullptr,
                             nullptr);
  IO_STATUS_BLOCK status;
  FileStatInformation stat = {};
  if (!NT_SUCCESS(calls.query(&attributes, &status, &stat, sizeof stat,
                              kFileStatInformation)))
    return false;
  look.fileId = static_cast<std::uint64_t>(stat.FileId.QuadPart);
  look.lastWriteTime = stat.LastWriteTime.QuadPart;
  look.changeTime = stat.ChangeTime.QuadPart;
  look.size = static_cast<std::uint64_t>(stat.EndOfFile.QuadPart);
  look.attributes = stat.FileAttributes;
  look.access = stat.EffectiveAccess;
  return true;
}

}  // namespace os

}  // namespace konvtal
