// A system without a rename that refuses to replace: the back end always
// takes its other way, a link and an unlink.
#include <cerrno>

#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

int RenameNoReplaceCall(int /*fromFolder*/, const char* /*from*/,
                        int /*toFolder*/, const char* /*to*/) {
  return ENOSYS;
}

}  // namespace os

}  // namespace konvtal
