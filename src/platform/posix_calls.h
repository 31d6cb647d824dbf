// The calls of the POSIX back end (the *-posix.cc files) that POSIX itself
// does not give, or that only Linux gives.  Each has two implementations in
// files of their own: the system's own call where CMake finds it (Linux has
// every one), and a portable stand-in built everywhere else, or on Linux too
// with KONVTAL_PORTABLE_FALLBACKS.  The stand-ins for ProgramFileName and
// ImageBase of process.h are chosen the same way (process_image-*.cc), and
// so is its PreferLargePages (large_pages-*.cc).  Nanoseconds, below, is
// the back end's one conversion of a timespec.
#ifndef KONVTAL_PLATFORM_POSIX_CALLS_H_
#define KONVTAL_PLATFORM_POSIX_CALLS_H_

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

namespace konvtal {

namespace os {

// A lock on the whole file open as `fd` that belongs to that open of it, so
// that it conflicts with the locks of every other open of the file, in this
// process or in another one: a write lock with any lock, a read lock with a
// write lock.  Open file description locks where there are any, else flock
// (lock-ofd.cc, lock-flock.cc).
enum class LockResult { kTaken, kRefused, kUnsupported };
LockResult LockWholeFile(int fd, bool writing);

// True when another open of the file behind `fd` holds a lock on it.
// May change the lock `fd` itself holds; the caller closes `fd` next.
bool LockedByAnother(int fd);

// Gives `from` in the folder open as `fromFolder` the name `to` in the
// folder `toFolder`, in one call that never replaces a file that bears
// `to`: 0, or the errno; EINVAL or ENOSYS where the file system or the
// system has no such call (rename_noreplace-renameat2.cc,
// rename_noreplace-none.cc).
int RenameNoReplaceCall(int fromFolder, const char* from, int toFolder,
                        const char* to);

// `time` in nanoseconds since 1970: the form of every time the back end
// gives, the clock's (clock-posix.cc) and the files' (file_times-timespec.cc).
inline std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The times of `info` in nanoseconds since 1970, or in whole seconds where
// the system's stat gives no finer ones (file_times-timespec.cc,
// file_times-seconds.cc).
std::int64_t ModifiedNanoseconds(const struct stat& info);
std::int64_t ChangedNanoseconds(const struct stat& info);

// What the file system of the open `fd` does with its files' times: Linux's
// numbers of its file systems tell (file_system-linux.cc); elsewhere it is
// not known (file_system-unknown.cc).
enum class FileSystemTimes {
  kUnknown,       // the system cannot say what the file system is
  kSetElsewhere,  // a server or a daemon sets them (network file systems, FUSE)
  kKept,          // this kernel keeps them, to a granularity not known
  kKeptFine,      // this kernel stamps sub-second times from this machine's clock
};
FileSystemTimes TimesOfFileSystem(int fd);

// The devices besides its own on whose files the file system of a file
// may show a file: of the file open as `fd`, or where `fd` is -1 of the
// one `name` leads to.  True with none added for a local file system that
// shows its own files only; for an overlay, the devices of its layers, and
// of theirs where a layer is an overlay in turn (file_system-linux.cc:
// Linux's numbers of its file systems, and the overlay's mount in
// /proc/self/mountinfo).  False where that cannot be told: another kind of
// file system (network, FUSE, another that stacks), or a system that
// cannot say what a file system is (file_system-unknown.cc).
bool DevicesBelow(int fd, const char* name,
                  std::vector<std::uint64_t>& devices);

// Opens a new file without a name in the folder `folder`, for reading and
// writing, mode 0600, that no link can ever give a name: it is gone when
// closed.  The descriptor, or -1 with errno; EOPNOTSUPP where the system
// or the folder's file system makes no such file (unnamed_file-tmpfile.cc,
// unnamed_file-none.cc).
int OpenUnnamedFileIn(const char* folder);

// The steps of the walk through a name (shared_folder-posix.cc): Linux opens
// folders and links for a look only (O_PATH) and reads a link through its
// own descriptor, and names the process's descriptors in /proc
// (path_walk-linux.cc).  The stand-in opens folders for reading, which
// needs the right to read them, and reads a link by its name between two
// looks that must agree (path_walk-portable.cc).

// The folder `path`, open for looking up the names in it: a descriptor, or
// -1 with errno.
int OpenFolder(const char* path);

// The folder `part` of the folder open as `folder`, open as OpenFolder
// opens one; a link there is followed only when `follow` is set.  A
// descriptor, or -1 with errno.
int OpenFolderAt(int folder, const char* part, bool follow);

// Looks at the entry `part` of the folder open as `folder`, not followed:
// `info`, and for a link its text in `target`, both of the one link whose
// `info` is given.  0 or the errno.
int LookAtEntry(int folder, const char* part, struct stat& info,
                std::string& target);

// True when the folder open as `folder` lies on the file system whose
// links lead to what processes hold, which no text names (Linux's /proc;
// elsewhere the file system of /dev/fd).
bool OnProcessFileSystem(int folder);

// True when the folder open as `folder` is this process's own folder of
// descriptors (/proc/self/fd, /proc/thread-self/fd; elsewhere /dev/fd).
bool IsOwnDescriptorFolder(int folder);

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_POSIX_CALLS_H_
