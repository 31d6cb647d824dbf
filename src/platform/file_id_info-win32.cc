// FileIdInfo, the system's own (win32_calls.h): Windows 8 and later.
#include "platform/win32_calls.h"

namespace konvtal {

namespace os {

BOOL FileIdInfoOf(HANDLE handle, FILE_ID_INFO& id) {
  return GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id);
}

}  // namespace os

}  // namespace konvtal
