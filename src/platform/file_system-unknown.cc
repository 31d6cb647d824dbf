// A system that does not say what a file system is: the times of every file
// system are those of one that cannot say what it is.
#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

FileSystemTimes TimesOfFileSystem(int /*fd*/) {
  return FileSystemTimes::kUnknown;
}

}  // namespace os

}  // namespace konvtal
