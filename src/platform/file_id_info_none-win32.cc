// The stand-in of a system without FileIdInfo (win32_calls.h), so that the
// test build numbers files by their 64-bit index, as such a system does.
#include "platform/win32_calls.h"

namespace konvtal {

namespace os {

BOOL FileIdInfoOf(HANDLE /*handle*/, FILE_ID_INFO& /*id*/) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace os

}  // namespace konvtal
