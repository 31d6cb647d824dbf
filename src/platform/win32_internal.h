// What the files of the Win32 back end share: handles as files.h carries
// them, the codes of failed calls, how a file is numbered, and the handles
// that write through the standard output.  Included by the Win32 back end's
// own files only (*-win32.cc), never by the rest of the program.
#ifndef KONVTAL_PLATFORM_WIN32_INTERNAL_H_
#define KONVTAL_PLATFORM_WIN32_INTERNAL_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace konvtal {

namespace os {

// Handles travel through files.h as integers.
inline HANDLE ToHandle(FileHandle handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

inline FileHandle FromHandle(HANDLE handle) {
  return reinterpret_cast<FileHandle>(handle);
}

inline std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// Nanoseconds since 1970, like the other back end, from a count of 100 ns
// steps since 1601.
inline std::int64_t NanosecondsFrom(std::uint64_t ticks) {
  const std::uint64_t kTicksFrom1601To1970 = 116444736000000000ull;
  return (static_cast<std::int64_t>(ticks) -
          static_cast<std::int64_t>(kTicksFrom1601To1970)) * 100;
}

// The code of the system call that has just failed (error_codes-win32.cc).
int CodeFromLastError();

// Counts a call of files.h for CallsMade: the first step of each of them
// that calls the system (open_file-win32.cc).
void CountCall();

// --- How a file is numbered -----------------------------------------------

// A volume that keeps no file IDs (some network servers) reports 0, and
// ReFS all ones for an ID that does not fit in 64 bits: such a file is no
// file in particular, never the same as another.
inline bool KnownFileIndex(std::uint64_t index) {
  return index != 0 && index != ~std::uint64_t{0};
}

// The volume serial number and file ID of a file: on one machine, the file
// itself.  The ID is the 128-bit one of FileIdInfo where the system gives
// it (ReFS's do not fit in the 64-bit file index, which is not unique
// there), the 64-bit file index otherwise, with a high half of 0.
struct FileNumber {
  std::uint64_t volume;
  std::uint64_t idHigh;
  std::uint64_t id;
};

// The number of the open file (volume 0 where the handle shows none);
// false where the system gives none.
bool NumberOfHandle(HANDLE handle, FileNumber& number);

inline FileNumber NumberOf(const FileIdentity& identity) {
  return FileNumber{identity.device, identity.inodeHigh, identity.inode};
}

// True unless the ID says the volume keeps none (all zeros or all ones).
inline bool KnownFileNumber(const FileNumber& number) {
  return number.idHigh == 0 ? KnownFileIndex(number.id)
                            : number.idHigh != ~std::uint64_t{0} ||
                                  number.id != ~std::uint64_t{0};
}

// The back end's one comparison of two files by their numbers.
inline bool SameNumber(const FileNumber& a, const FileNumber& b) {
  return KnownFileNumber(a) && a.volume == b.volume && a.idHigh == b.idHigh &&
         a.id == b.id;
}

// The file index of an open file, from a query that does not ask the
// volume (open_file-win32.cc).
bool FileIndexOfHandle(HANDLE handle, std::uint64_t& index);

// The identity of the file just reopened as `handle`, with fewer calls than
// IdentityOf: the volume's serial number is taken from `before`, the file
// as the reopen before found it, where the file index is still the same
// (open_file-win32.cc).
FileIdentity IdentityOfReopened(HANDLE handle, const FileIdentity& before);

// --- Names (paths-win32.cc) -----------------------------------------------

// True when `name` holds a wildcard, ? or *, after its \\?\ prefix if it
// has one: no file bears such a name.
bool HoldsWildcard(const std::string& name);

// Opens the existing file or folder `name` for its attributes only, which
// no share mode refuses; INVALID_HANDLE_VALUE with the last error set.
HANDLE OpenForAttributes(const std::string& name);

// --- Files held (open-win32.cc) -------------------------------------------

// The files this process opened by name and holds (CreateForWriting,
// OpenExisting, ReopenExisting) are noted until they are closed.
void NoteHeld(FileHandle handle);
void ForgetHeld(FileHandle handle);

// How long a call has waited for a file that another program holds.
struct BriefHold {
  bool waiting = false;
  ULONGLONG started = 0;  // GetTickCount64() at the first refusal
};

// True, after a pause of 50 ms, when an open for writing or a rename of
// `name` that failed with `code` is to be tried again: another program
// may hold the file for a moment (32, or 5 for a file that is neither
// read-only nor a folder), this process does not hold it, and `hold` has
// waited less than BriefHoldBound() since the first refusal.
bool WaitOutBriefHold(BriefHold& hold, int code, const std::string& name);

// --- The standard output (standard_output-win32.cc) -----------------------

// True when `name` leads to the disk file the standard output handle
// writes.
bool IsStandardOutputFile(const std::string& name);

// Hands out, in `handle`, a handle that writes through the standard output
// handle itself, at the position it has reached.
int WriteThroughStandardOutput(FileHandle& handle);

// Closes `handle`, just opened for reading, and gives 32 when it is the
// file the standard output writes while an output writes through it; 0
// otherwise, leaving it open.
int RefuseStandardOutputFile(FileHandle handle);

// Forgets that `handle`, being closed, writes through the standard output.
void ForgetThroughOutput(FileHandle handle);

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_WIN32_INTERNAL_H_
