// The sharing rule of the POSIX back end.  The share modes that Windows
// gives every open are kept with whole-file locks that belong to the open
// file description (LockWholeFile), so that they hold between two opens in
// this process as between two runs.  Where the file system takes no locks,
// the sharing rule holds at least within this process: a table of the files
// it holds open there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

#include "platform/failure_codes.h"
#include "platform/posix_calls.h"
#include "platform/posix_internal.h"

namespace konvtal {

namespace os {

namespace {

// A file the process holds open where the file system takes no locks.
struct HeldFile {
  int fd;
  FileNumber number;
  bool writing;
};
// Made at its first use, so that nothing of this back end runs before main.
std::vector<HeldFile>& HeldFiles() {
  static std::vector<HeldFile> files;
  return files;
}

const HeldFile* FindHeld(const struct stat& info) {
  for (const HeldFile& held : HeldFiles())
    if (SameNumber(held.number, NumberOf(info))) return &held;
  return nullptr;
}

// Every regular file the process holds open, and whether for writing, so
// that an open of one of them through another mount meets the sharing rule.
struct OpenRegular {
  int fd;
  bool writing;
};
std::vector<OpenRegular>& OpenRegulars() {
  static std::vector<OpenRegular> files;
  return files;
}

}  // namespace

// The locks and the table know a file by its device and inode number.  A
// file reached through another mount shows another device: an overlay
// shows the file below it under a device of its own, with that file's
// inode number, size and times.  Such a look is the same file when it
// agrees in all of these, the times to the nanosecond, which two files
// made apart do not.
bool ShowsSameFile(const struct stat& a, const struct stat& b) {
  if (SameNumber(NumberOf(a), NumberOf(b))) return true;
  return a.st_ino == b.st_ino && S_ISREG(a.st_mode) && S_ISREG(b.st_mode) &&
         a.st_size == b.st_size &&
         ModifiedNanoseconds(a) == ModifiedNanoseconds(b) &&
         ChangedNanoseconds(a) == ChangedNanoseconds(b);
}

namespace {

// The rule by the table of held files alone, where the file system takes
// no locks.
int ShareByTable(int fd, const struct stat& info, bool writing) {
  const HeldFile* held = FindHeld(info);
  if (held && (writing || held->writing)) return kSharingViolation;
  HeldFiles().push_back(HeldFile{fd, NumberOf(info), writing});
  return 0;
}

// 32 when the process holds the file `info` describes open through
// another mount, for writing or, when `writing`, at all.
int ShareAcrossMounts(const struct stat& info, bool writing) {
  if (!S_ISREG(info.st_mode)) return 0;
  for (const OpenRegular& held : OpenRegulars()) {
    struct stat other;
    if ((writing || held.writing) && fstat(held.fd, &other) == 0 &&
        other.st_dev != info.st_dev && ShowsSameFile(other, info))
      return kSharingViolation;
  }
  return 0;
}

}  // namespace

void NoteOpen(int fd, const struct stat& info, bool writing) {
  if (S_ISREG(info.st_mode)) OpenRegulars().push_back(OpenRegular{fd, writing});
}

int Share(int fd, const struct stat& info, bool writing, bool* locked) {
  int code = ShareAcrossMounts(info, writing);
  if (code != 0) return code;
  switch (LockWholeFile(fd, writing)) {
    case LockResult::kTaken:
      if (locked != nullptr) *locked = true;
      break;
    case LockResult::kRefused:
      return kSharingViolation;
    case LockResult::kUnsupported:
      code = ShareByTable(fd, info, writing);
      if (code != 0) return code;
      break;
  }
  NoteOpen(fd, info, writing);
  return 0;
}

void ForgetHeld(int fd) {
  std::vector<HeldFile>& held = HeldFiles();
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i].fd == fd) {
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  std::vector<OpenRegular>& open = OpenRegulars();
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (open[i].fd == fd) {
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
}

int CloseRetaining(int fd, int code) {
  ForgetHeld(fd);
  close(fd);
  return code;
}

}  // namespace os

}  // namespace konvtal
