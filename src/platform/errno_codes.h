// The failure code of every errno value, for the POSIX back end: the
// Windows system error code of the same meaning where Windows has one that
// the program does not give another meaning, and otherwise the errno value
// in the range that Windows keeps for applications (failure_codes.h), so
// that no failure of the system reads as another one, nor as one of the
// program's own codes 100 to 106.
//
// Used by the POSIX back end (*-posix.cc).
#ifndef KONVTAL_PLATFORM_ERRNO_CODES_H_
#define KONVTAL_PLATFORM_ERRNO_CODES_H_

namespace konvtal {

namespace os {

// 0 for 0; otherwise the code of the table, or kApplicationCodes + `error`
// for an errno value the table does not name.
int CodeFromErrno(int error);

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_ERRNO_CODES_H_
