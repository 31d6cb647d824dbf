// The program's view of files: opening, reading, writing and closing them,
// what an open file or a name is, and renaming.  One back end per system
// implements it, in files by concern that mirror each other (*-posix.cc,
// *-win32.cc).
//
// Every function that can fail returns a failure code (failure_codes.h):
// kSucceeded (0), a Windows system error code, or, for errors that have no
// such equivalent, a code in the range of kApplicationCodes.
#ifndef KONVTAL_PLATFORM_FILES_H_
#define KONVTAL_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/failure_codes.h"

namespace konvtal {

namespace os {

// An open file of the program; -1 means none.
typedef std::intptr_t FileHandle;
const FileHandle kNoFile = -1;

// What an open file is, as far as writing it goes: a character device takes
// each line as it ends, a file of no known kind is not written at all, and
// disk files and pipes alike take whole blocks.
enum class FileKind { kDiskFileOrPipe, kCharacterDevice, kUnknownKind };

// What identifies the contents of an open file, and who may open it: when
// all fields agree for two looks at it, it shows the same bytes to the same
// users, unless it was changed within the window of its times
// (ChangeTimeWindow).  `valid` is false for anything but a regular file
// (pipes, devices).  Times are nanoseconds since 1970.
struct FileIdentity {
  bool valid;
  std::uint64_t device;
  std::uint64_t inode;
  std::uint64_t size;
  std::int64_t modifiedNanoseconds;
  std::int64_t changedNanoseconds;  // the last change of content or metadata
  // What the change time shows where its stamps are coarse: the kind and
  // permissions (Windows: the attributes), and the owning user and group
  // (0 where a look does not show them).
  std::uint32_t mode = 0;
  std::uint64_t owner = 0;
  std::uint64_t group = 0;
  // The high half of a 128-bit file ID (Windows' FileIdInfo, where `inode`
  // is the low half); 0 where `inode` is the whole number.
  std::uint64_t inodeHigh = 0;
};

// True when both looks are valid and agree in every field: the same bytes,
// as far as the times can tell.
inline bool SameIdentity(const FileIdentity& first,
                         const FileIdentity& second) {
  return first.valid && second.valid && first.device == second.device &&
         first.inode == second.inode && first.size == second.size &&
         first.modifiedNanoseconds == second.modifiedNanoseconds &&
         first.changedNanoseconds == second.changedNanoseconds &&
         first.mode == second.mode && first.owner == second.owner &&
         first.group == second.group && first.inodeHigh == second.inodeHigh;
}

// What an open for writing does with the file that bears the name.
enum class CreateMode {
  kEmpty,  // create it, or empty an existing file
  kKeep,   // create it, or open an existing file without emptying it
  kNew,    // create it; a file that bears the name already fails (183)
};

// Opens `name` for writing as `mode` says.  Others may read it but not write
// it: a file that this or another run of the program holds open (by any
// name; through another mount, such as an overlay, for this run) is refused
// with 32 before anything is emptied.  A FIFO without a
// reader fails at once instead of waiting for one.  When the name leads to
// the file the standard output writes, or to a descriptor the process
// holds (/dev/stderr, /dev/fd/N, /proc/self/fd/N, a link to one), the
// handle writes through that descriptor, at its position, and nothing is
// emptied but a regular file behind a descriptor open for reading and
// writing that does not append, which is emptied as the name's file would
// be and written from its start; a descriptor open for reading only is
// refused with 5.  Where the system has shared folders (POSIX: sticky and
// writable by others), a link or an existing file there that belongs
// neither to the user nor to the folder's owner is refused with 5, and
// nothing of it changes.
int CreateForWriting(const std::string& name, CreateMode mode,
                     FileHandle& handle);

// Opens the existing file `name` for reading.  Refused with 32 when this
// or another run of the program holds that file open for writing (this run
// through another mount too).
int OpenExisting(const std::string& name, FileHandle& handle);

// What is kept of a file opened again and again, from one ReopenExisting
// to the next.
struct SharedReading {
  // The file as the last ReopenExisting found it, or a later
  // NameLeadsToOpenFile that saw it unchanged: valid for a regular file
  // only.
  FileIdentity opened = {false, 0, 0, 0, 0, 0};
  // CallsMade() right after that open or look: while the count is still
  // the same, `opened` is the file as it is now.
  std::uint64_t seenAt = 0;
  // An open of that same file that holds the sharing rule for it from one
  // open to the next, so that a later open that shows the same file needs
  // no lock of its own; kNoFile where none is held (Windows: every open
  // asks for its share mode).  The back end's own.
  FileHandle holder = kNoFile;
};

// As OpenExisting, for a file opened again and again, with fewer calls to
// the system: while `shared` holds the sharing rule for the file the name
// leads to, the open needs no more; otherwise `shared` takes it for that
// file, letting go of the one before.  `shared.opened` becomes the file as
// this open found it, and `shared.seenAt` the moment; a failed open leaves
// `shared` as it was.
int ReopenExisting(const std::string& name, SharedReading& shared,
                   FileHandle& handle);

// Lets go of what `shared` holds.
void EndSharedReading(SharedReading& shared);

// Reads up to `capacity` bytes; `got` is 0 at the end of the file.  A broken
// pipe counts as the end, not as a failure.
int Read(FileHandle handle, char* buffer, std::size_t capacity,
         std::size_t& got);

// Reads up to `capacity` bytes from `offset` of a regular file; `got` is 0
// at its end.  Where the file is read next by Read is left undefined.
int ReadAt(FileHandle handle, std::uint64_t offset, char* buffer,
           std::size_t capacity, std::size_t& got);

// ReadAt for a regular file that is also read in order: where Read goes on
// is left as it was.  Where that place could not be kept, `placeLost` is
// set with the failure's code: Read would go on from elsewhere.
int ReadAtKeepingPlace(FileHandle handle, std::uint64_t offset, char* buffer,
                       std::size_t capacity, std::size_t& got, bool& placeLost);

// Writes all `count` bytes or fails.
int Write(FileHandle handle, const char* bytes, std::size_t count);

// Closes a handle from CreateForWriting, OpenExisting or
// CreateUnnamedTemporary.
int Close(FileHandle handle);

// Creates an empty file that no name leads to, among the system's
// temporary files (POSIX: in $TMPDIR, else /tmp; Windows: GetTempPath),
// open for reading and writing by this process alone (POSIX: mode 0600).
// It is gone once closed, and when the process ends however it ends.
int CreateUnnamedTemporary(FileHandle& handle);

FileKind KindOf(FileHandle handle);

// True for a handle from CreateForWriting that writes through a descriptor
// the process holds, the standard output among them: its lines must reach
// the file as they end, or a block of the console's (the same file, or
// the same descriptor as 2>&1 makes it) could come between them.
bool WritesThroughStandardOutput(FileHandle handle);

// The identity of the open file as it is now.
FileIdentity IdentityOf(FileHandle handle);

// How many calls of this header (the calls to the system about files) the
// program has made so far.  While the count stays what it was at a look at
// a file, nothing outside can have seen the program act since: a change
// made meanwhile cannot be told from one made after the next call, so the
// look stands for the file as it is now and needs no IdentityOf after it.
std::uint64_t CallsMade();

// False when the times of the open file come from a server or a file
// system daemon (network and FUSE file systems): a change there need not
// move them, and they need not follow this machine's clock.  True for a
// file system whose times this system's kernel keeps, and for what is not
// a file.
bool TimesKeptBySystem(FileHandle handle);

// The window a copy of the open file needs after its last change: a change
// made within it may leave the change time as it was.  Twice the
// granularity of the kernel's time stamps and a margin (21 ms) on a local
// file system that stamps files with sub-second times from this machine's
// clock, as the file's own times show; kCoarseTimesWindow elsewhere;
// kNoChangeTime where the file keeps no change time to go by.
const std::int64_t kCoarseTimesWindow = std::int64_t{2} * 1000000000;
const std::int64_t kNoChangeTime = -1;
std::int64_t ChangeTimeWindow(FileHandle handle);

// One look at what `name` leads to now, without opening it, while the file
// that the last ReopenExisting with `shared` opened is still open: true
// when the name leads to that file, as that open found it
// (`shared.opened`) in every field the look shows, so that an open of the
// name would open that same file and find what that open found.  Any
// change since that open, of its bytes, mode or owner, makes the name be
// opened again, whatever was read after it.  On true, `shared.opened` is
// what the look saw and `shared.seenAt` the moment.  False when it differs,
// cannot be looked at, or the system cannot tell from a look (Windows
// before 10 1709, and wine, have no call that shows a name's file ID,
// change time and access at once): the name is then opened again.
bool NameLeadsToOpenFile(const std::string& name, SharedReading& shared);

// True when `name` leads, following links, to the file open as `handle`,
// through another mount too, as the sharing rule tells them.  It asks
// about what was opened, so a name turned to another file between a look
// and an open cannot slip past it.
bool NameLeadsTo(const std::string& name, FileHandle handle);

// Empties the regular file open for writing as `handle`, which nothing was
// written to yet; any other kind of file, and a handle that writes through
// a descriptor the process holds, is left as it is, but for one open for
// reading and writing that does not append (CreateForWriting).
int EmptyOpenFile(FileHandle handle);

// What the name `name` leads to, following links as CreateForWriting does.
enum class PathKind {
  kNothing,  // no file bears the name
  kFile,     // a plain file (or a name the system cannot look into)
  kFolder,
  kOther,  // a device, FIFO or socket
  // The file the standard output writes, or a descriptor the process holds
  // already, reached by a name such as /dev/stdout or /proc/self/fd/N.
  kHeld,
  kRefused,  // a link in a shared folder that CreateForWriting refuses
};
PathKind KindOfName(const std::string& name);

// Removes the name `name` while it leads, itself and not through a link, to
// the file `identity` was taken of (its device and inode; on Windows its
// volume and a known file ID): a file the run created (CreateMode::kNew)
// and has closed again.  0 once removed; otherwise a failure code, and a
// name that leads to another file now, or to a file another process holds
// open (Windows), is left alone.
int RemoveCreatedFile(const std::string& name, const FileIdentity& identity);

// The process's standard output; never closed by the program.
int StandardOutput(FileHandle& handle);

// Gives the file `from` the name `to`, never replacing an existing file.
// 2 when no file bears `from`; 183 when `to` is taken; 32 while another
// process holds `from` open; 5 when a folder on the way is reached by a
// link that CreateForWriting would refuse.
int RenameNoReplace(const std::string& from, const std::string& to);

// Bytes that a file name on this system cannot hold, besides ':' and the
// byte 0.
std::string ForbiddenNameBytes();

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_FILES_H_
