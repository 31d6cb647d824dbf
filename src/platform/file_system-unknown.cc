// A system that does not say what a file system is: the times of every file
// system are those of one that cannot say what it is, and any of them may
// show the files of another under a device of its own.
#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

FileSystemTimes TimesOfFileSystem(int /*fd*/) {
  return FileSystemTimes::kUnknown;
}

bool DevicesBelow(int /*fd*/, const char* /*name*/,
                  std::vector<std::uint64_t>& /*devices*/) {
  return false;
}

}  // namespace os

}  // namespace konvtal
