// The failure codes of the Win32 back end: the system's error codes are
// already the codes the rest of the program knows, so they pass through
// unchanged but for 100 to 106.
#include "platform/failure_codes.h"
#include "platform/win32_internal.h"

namespace konvtal {

// The failure codes are this system's own.
static_assert(kFileNotFound == ERROR_FILE_NOT_FOUND &&
              kPathNotFound == ERROR_PATH_NOT_FOUND &&
              kTooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES &&
              kAccessDenied == ERROR_ACCESS_DENIED &&
              kInvalidHandle == ERROR_INVALID_HANDLE &&
              kNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY &&
              kSharingViolation == ERROR_SHARING_VIOLATION &&
              kDiskFull == ERROR_DISK_FULL &&
              kAlreadyExists == ERROR_ALREADY_EXISTS &&
              kFileTooLarge == ERROR_FILE_TOO_LARGE &&
              kFilenameTooLong == ERROR_FILENAME_EXCED_RANGE &&
              kBrokenPipe == ERROR_NO_DATA &&
              kDeviceIoError == ERROR_IO_DEVICE,
              "failure codes are Windows system error codes");

namespace os {

// A failure that the system leaves without a code must still not read as
// success, and one of the semaphore codes 100 to 106 not as one of the
// program's own.
int CodeFromLastError() {
  DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE
                                : OutsideOwnCodes(static_cast<int>(error));
}

}  // namespace os

}  // namespace konvtal
