#include "platform/path_look-win32.h"

#include "platform/win32_calls.h"

namespace konvtal {

namespace os {

namespace {

typedef NTSTATUS(NTAPI* DosPathToNtPath)(PCWSTR, PUNICODE_STRING, PWSTR*,
                                         PVOID);
typedef VOID(NTAPI* FreeUnicodeString)(PUNICODE_STRING);

// The calls that make a name the system's own path, taken from ntdll at
// the first look; and whether the system has shown that it lacks the look
// itself, after which no name is looked at for the rest of the run.
struct Calls {
  bool asked = false;
  bool lacking = false;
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
      calls.toNtPath = reinterpret_cast<DosPathToNtPath>(
          reinterpret_cast<void (*)()>(GetProcAddress(
              ntdll, "RtlDosPathNameToNtPathName_U_WithStatus")));
      calls.free = reinterpret_cast<FreeUnicodeString>(
          reinterpret_cast<void (*)()>(
              GetProcAddress(ntdll, "RtlFreeUnicodeString")));
    }
    calls.lacking = calls.toNtPath == nullptr || calls.free == nullptr;
  }
  return calls;
}

// The answers of a system without the look, or without its information
// class (Windows 10 before 1709): it will not have it at the next line.
bool LacksTheLook(NTSTATUS status) {
  return status == kProcedureNotFound || status == kNotImplemented ||
         status == kInvalidInfoClass;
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
  Calls& calls = TheCalls();
  UNICODE_STRING* path = nullptr;
  if (calls.lacking || !PathOf(name, calls, path)) return false;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, path, OBJ_CASE_INSENSITIVE, nullptr,
                             nullptr);
  FileStatInformation stat = {};
  NTSTATUS status = StatByName(&attributes, stat);
  if (!NT_SUCCESS(status)) {
    calls.lacking = LacksTheLook(status);
    return false;
  }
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
