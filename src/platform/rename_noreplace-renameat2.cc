// Renaming without replacing in one call: Linux's renameat2.
#include <stdio.h>

#include <cerrno>

#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

int RenameNoReplaceCall(int fromFolder, const char* from, int toFolder,
                        const char* to) {
  return renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0
             ? 0
             : errno;
}

}  // namespace os

}  // namespace konvtal
