// A system that numbers no file systems: every file system is one that
// cannot say what it is.
#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

bool FileSystemType(int /*fd*/, std::uint32_t& /*type*/) { return false; }

}  // namespace os

}  // namespace konvtal
