// What an open file is, in the POSIX back end: its kind, its identity, and
// whether its times can be trusted to show a change.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>

#include "platform/files.h"
#include "platform/posix_calls.h"
#include "platform/posix_internal.h"

namespace konvtal {

namespace os {

namespace {

// The granularity of the kernel's file time stamps: they come from its
// coarse clock, which lags the fine one by up to one tick, and a tick is
// 10 ms at the most (HZ 100).
const std::int64_t kStampGranularity = 10000000;

// Counted by every thread that calls the system (an index's build reads
// with two).
std::atomic<std::uint64_t> callsMade{0};

}  // namespace

void CountCall() { callsMade.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t CallsMade() {
  return callsMade.load(std::memory_order_relaxed);
}

FileIdentity IdentityFromStat(const struct stat& info) {
  FileIdentity identity = {false, 0, 0, 0, 0, 0};
  if (!S_ISREG(info.st_mode)) return identity;
  FileNumber number = NumberOf(info);
  identity.valid = true;
  identity.device = number.device;
  identity.inode = number.inode;
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.modifiedNanoseconds = ModifiedNanoseconds(info);
  identity.changedNanoseconds = ChangedNanoseconds(info);
  identity.mode = static_cast<std::uint32_t>(info.st_mode);
  identity.owner = static_cast<std::uint64_t>(info.st_uid);
  identity.group = static_cast<std::uint64_t>(info.st_gid);
  return identity;
}

FileKind KindOf(FileHandle handle) {
  CountCall();
  struct stat info;
  if (fstat(static_cast<int>(handle), &info) != 0)
    return FileKind::kUnknownKind;
  if (S_ISCHR(info.st_mode)) return FileKind::kCharacterDevice;
  return FileKind::kDiskFileOrPipe;
}

FileIdentity IdentityOf(FileHandle handle) {
  CountCall();
  struct stat info;
  if (fstat(static_cast<int>(handle), &info) != 0)
    return FileIdentity{false, 0, 0, 0, 0, 0};
  return IdentityFromStat(info);
}

bool TimesKeptBySystem(FileHandle handle) {
  CountCall();
  // A file system that cannot say what it is is trusted no more than one
  // that is known to set its times elsewhere.
  FileSystemTimes times = TimesOfFileSystem(static_cast<int>(handle));
  return times == FileSystemTimes::kKept || times == FileSystemTimes::kKeptFine;
}

std::int64_t ChangeTimeWindow(FileHandle handle) {
  CountCall();
  int fd = static_cast<int>(handle);
  struct stat info;
  if (fstat(fd, &info) != 0) return kNoChangeTime;
  // Whole seconds in the change time say the file system keeps no finer
  // ones, whatever it is (or, once in a billion, that it struck a second).
  if (TimesOfFileSystem(fd) != FileSystemTimes::kKeptFine ||
      ChangedNanoseconds(info) % 1000000000 == 0)
    return kCoarseTimesWindow;
  // Twice the granularity and a millisecond: the fine clock the program
  // reads runs ahead of the stamps by up to one granule.
  return 2 * kStampGranularity + 1000000;
}

}  // namespace os

}  // namespace konvtal
