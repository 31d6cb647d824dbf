// The few system calls of the Win32 back end that its test build makes
// otherwise.  KONVTAL.exe passes them straight to the system (calls-win32.cc,
// stat_by_name-win32.cc, file_id_info-win32.cc); the test build links in
// their place a seam (calls_seam-win32.cc), which gives the faults that the
// environment variable KONVTAL_SEAM names and passes every other call on,
// and stand-ins of the calls that only some systems give, made of calls
// that every system has, wine too (stat_by_name_stand_in-win32.cc,
// file_id_info_none-win32.cc), so that their callers' logic runs under wine.
// CMake chooses the files for each program.  Included by the Win32 back
// end's own files only.
#ifndef KONVTAL_PLATFORM_WIN32_CALLS_H_
#define KONVTAL_PLATFORM_WIN32_CALLS_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winternl.h>

namespace konvtal {

namespace os {

// CreateFileA, WriteFile and MoveFileA, with the system's contracts.
HANDLE CallCreateFileA(LPCSTR name, DWORD access, DWORD share,
                       LPSECURITY_ATTRIBUTES security, DWORD disposition,
                       DWORD flags, HANDLE model);
BOOL CallWriteFile(HANDLE handle, LPCVOID bytes, DWORD count,
                   LPDWORD written, LPOVERLAPPED overlapped);
BOOL CallMoveFileA(LPCSTR from, LPCSTR to);

// How long, in milliseconds, an open for writing or a rename that another
// program's hold of the file refuses is tried again: 2 s, as robust
// Windows tools wait; the test build's seam may be told another bound.
DWORD BriefHoldBound();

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

// What ntdll answers for a call it lacks, and for an information class it
// does not know.
const NTSTATUS kProcedureNotFound = static_cast<NTSTATUS>(0xC000007A);
const NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002);
const NTSTATUS kInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);

// NtQueryInformationByName with FileStatInformation (Windows 10 1709 and
// later): the file or folder that `path` (the system's own path) leads to,
// following links, looked at without opening it.  The system's call, taken
// from ntdll at the first call, kProcedureNotFound where ntdll lacks it; in
// the test build a stand-in.
NTSTATUS StatByName(POBJECT_ATTRIBUTES path, FileStatInformation& stat);

// GetFileInformationByHandleEx with FileIdInfo (Windows 8 and later): the
// volume's serial number and the 128-bit file ID of the open file; in the
// test build, as a system without it, a failure with
// ERROR_INVALID_PARAMETER, so that files are numbered by their 64-bit index.
BOOL FileIdInfoOf(HANDLE handle, FILE_ID_INFO& id);

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_WIN32_CALLS_H_
