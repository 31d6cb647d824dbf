// The sharing rule of the POSIX back end.  The share modes that Windows
// gives every open are kept with whole-file locks that belong to the open
// file description (LockWholeFile), so that they hold between two opens in
// this process as between two runs.  Where the file system takes no locks,
// the sharing rule holds at least within this process: a table of the files
// it holds open there.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// An open that holds the sharing rule for a file that another open of the
// process writes (NoteHolder).
struct Holder {
  int fd;
  int holder;
};
std::vector<Holder>& Holders() {
  static std::vector<Holder> holders;
  return holders;
}

}  // namespace

// The locks and the table know a file by its device and inode number.  A
// file reached through another mount may show another device: an overlay
// shows the file of a layer below it under a device of its own, with that
// file's inode number, size and times.  Two looks that agree in all of
// these, the times to the nanosecond, which two files made apart do not,
// are one file when either can lie on the other's device, as the system
// tells of their file systems, and whenever it cannot tell.  Copies that
// only look alike (loop-mounted copies of one image, snapshots) each lie
// on a device of their own, and are two files.
bool ShowsSameFile(const FileLook& a, const FileLook& b) {
  if (SameNumber(NumberOf(a.info), NumberOf(b.info))) return true;
  if (a.info.st_ino != b.info.st_ino || !S_ISREG(a.info.st_mode) ||
      !S_ISREG(b.info.st_mode) || a.info.st_size != b.info.st_size ||
      ModifiedNanoseconds(a.info) != ModifiedNanoseconds(b.info) ||
      ChangedNanoseconds(a.info) != ChangedNanoseconds(b.info))
    return false;
  std::vector<std::uint64_t> belowA{NumberOf(a.info).device};
  std::vector<std::uint64_t> belowB{NumberOf(b.info).device};
  if (!DevicesBelow(a.fd, a.name, belowA) ||
      !DevicesBelow(b.fd, b.name, belowB))
    return true;
  for (std::uint64_t device : belowA)
    if (std::find(belowB.begin(), belowB.end(), device) != belowB.end())
      return true;
  return false;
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

// 32 when the process holds the file open as `fd` (`info`) open through
// another mount, for writing or, when `writing`, at all.
int ShareAcrossMounts(int fd, const struct stat& info, bool writing) {
  if (!S_ISREG(info.st_mode)) return 0;
  for (const OpenRegular& held : OpenRegulars()) {
    FileLook other = {{}, held.fd, nullptr};
    if ((writing || held.writing) && fstat(held.fd, &other.info) == 0 &&
        other.info.st_dev != info.st_dev &&
        ShowsSameFile(other, FileLook{info, fd, nullptr}))
      return kSharingViolation;
  }
  return 0;
}

}  // namespace

void NoteOpen(int fd, const struct stat& info, bool writing) {
  if (S_ISREG(info.st_mode)) OpenRegulars().push_back(OpenRegular{fd, writing});
}

int Share(int fd, const struct stat& info, bool writing, bool* locked) {
  int code = ShareAcrossMounts(fd, info, writing);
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

void NoteHolder(int fd, int holder) {
  Holders().push_back(Holder{fd, holder});
}

void ForgetHeld(int fd) {
  std::vector<Holder>& holders = Holders();
  for (std::size_t i = 0; i < holders.size(); ++i) {
    if (holders[i].fd == fd) {
      int holder = holders[i].holder;
      holders.erase(holders.begin() + static_cast<std::ptrdiff_t>(i));
      CloseRetaining(holder, 0);
      break;
    }
  }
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
