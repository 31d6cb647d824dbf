// NtQueryInformationByName, the system's own (win32_calls.h): Windows 10
// 1709 and later.
#include "platform/win32_calls.h"

namespace konvtal {

namespace os {

namespace {

const int kFileStatInformation = 68;

typedef NTSTATUS(NTAPI* QueryByName)(POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                     PVOID, ULONG, int);

// Taken from ntdll at the first call: a program that imported it would not
// start on a system without it.
QueryByName TheCall() {
  static const QueryByName query = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // The cast through a function type of no arguments is how
    // GetProcAddress's result is meant to be used.
    return ntdll == nullptr
               ? nullptr
               : reinterpret_cast<QueryByName>(reinterpret_cast<void (*)()>(
                     GetProcAddress(ntdll, "NtQueryInformationByName")));
  }();
  return query;
}

}  // namespace

NTSTATUS StatByName(POBJECT_ATTRIBUTES path, FileStatInformation& stat) {
  QueryByName query = TheCall();
  if (query == nullptr) return kProcedureNotFound;
  IO_STATUS_BLOCK status;
  return query(path, &status, &stat, sizeof stat, kFileStatInformation);
}

}  // namespace os

}  // namespace konvtal
