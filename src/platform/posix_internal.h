// What the files of the POSIX back end share: how a file is numbered, the
// sharing rule for the files the process holds open, and the descriptors
// that outputs write through.  Included by the POSIX back end's own files
// only (*-posix.cc and the files of posix_calls.h), never by the rest of the
// program.
#ifndef KONVTAL_PLATFORM_POSIX_INTERNAL_H_
#define KONVTAL_PLATFORM_POSIX_INTERNAL_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace konvtal {

namespace os {

// --- How a file is numbered -----------------------------------------------

// The device and inode number of a file: on one mount, the file itself.
struct FileNumber {
  std::uint64_t device;
  std::uint64_t inode;
};

inline FileNumber NumberOf(const struct stat& info) {
  return FileNumber{static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino)};
}

inline FileNumber NumberOf(const FileIdentity& identity) {
  return FileNumber{identity.device, identity.inode};
}

// The back end's one comparison of two files by their numbers.
inline bool SameNumber(const FileNumber& a, const FileNumber& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Counts a call of files.h for CallsMade: the first step of each of them
// that calls the system (open_file-posix.cc).
void CountCall();

// The identity of the file `info` describes; not valid for anything but a
// regular file (open_file-posix.cc).
FileIdentity IdentityFromStat(const struct stat& info);

// The code of the failed open of `name` with `error`: a missing file is 2,
// a missing folder on its path 3, as on Windows (open-posix.cc).
int CodeForMissingName(int error, const std::string& name);

// The text of the link `part` of the folder open as `folder` (paths-posix.cc);
// with "" as `part`, of the link open as `folder` itself.  0 or errno.
int ReadLinkAt(int folder, const char* part, std::string& target);

// --- The sharing rule (sharing-posix.cc) ----------------------------------

// Applies the sharing rule to the new open `fd` of the regular file `info`
// describes, and notes the open: 0, or 32 when the rule refuses it.
// `locked`, where given, is set when the rule took a lock on the file (it
// lasts while a descriptor of this open does), and left otherwise.
int Share(int fd, const struct stat& info, bool writing,
          bool* locked = nullptr);

// Notes an open that the rule let through, as Share does.
void NoteOpen(int fd, const struct stat& info, bool writing);

// A look at a file, and where to ask about it again: the open `fd`, or
// where it is -1, the name `name`.
struct FileLook {
  struct stat info;
  int fd;
  const char* name;
};

// True when the two looks show one file, the same through another mount
// too (an overlay shows the file below it under a device of its own), or
// may show it as far as the system can tell.
bool ShowsSameFile(const FileLook& a, const FileLook& b);

// Notes that the open `holder` holds the sharing rule for the file that
// `fd` writes, where `fd` took no lock of its own: it is closed with `fd`.
void NoteHolder(int fd, int holder);

// Forgets what Share, NoteOpen and NoteHolder noted of `fd`, and closes its
// holder; the caller closes `fd`.
void ForgetHeld(int fd);

// Closes an open that is not handed out, with what was noted of it, and
// gives `code`.
int CloseRetaining(int fd, int code);

// --- The standard output and the descriptors the process holds
//     (standard_output-posix.cc) -------------------------------------------

// Notes that the process started without a standard output (Init).
void NoteNoStandardOutput();

// True when `info` describes the file the standard output writes.
bool IsStandardOutputFile(const struct stat& info);

// Hands out, in `handle`, a handle that writes through the descriptor
// `descriptor` the process holds, at its position; `opened`, the open of
// the name that led to it (`info`), holds the sharing rule for the file
// until the handle is closed.  5 for a descriptor open for reading only;
// `opened` is closed on every failure.
int WriteThroughDescriptor(int descriptor, int opened, const struct stat& info,
                           FileHandle& handle);

// Closes the open that holds the sharing rule for `handle`, if it has one.
void CloseHolderOf(int handle);

// Empties the regular file that `handle`, a handle WriteThroughDescriptor
// handed out, writes through, and puts the descriptor at its start, where
// the descriptor is open for reading and writing and does not append; any
// other descriptor is left where it stands.  0 or a failure code.
int EmptyThroughDescriptor(int handle);

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_POSIX_INTERNAL_H_
