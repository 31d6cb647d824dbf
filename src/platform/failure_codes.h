// The codes by which every operation that can fail tells what went wrong.
// They are Windows system error codes, so that both builds report a failure
// by the same number; a POSIX error without such an equivalent is its errno
// value in the range of kApplicationCodes.  The program's own checks of a
// file's state use the numbers of the classic run-time I/O errors (100 to
// 106), which no failure of the system is reported as.
//
// The back ends give their codes as plain numbers (int); the rest of the
// program passes them on as FailureCode, made from a named code or, where
// a back end's number comes in, by FailureCode::FromSystem.
#ifndef KONVTAL_PLATFORM_FAILURE_CODES_H_
#define KONVTAL_PLATFORM_FAILURE_CODES_H_

namespace konvtal {

enum FailureNumber : int {
  kSucceeded = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,  // also a name that no file can bear
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,  // also a file too large for the memory it may take
  kSharingViolation = 32,
  kDiskFull = 112,
  kAlreadyExists = 183,
  kFileTooLarge = 223,  // past the size a file may have (ulimit -f)
  kFilenameTooLong = 206,
  kBrokenPipe = 232,
  kDeviceIoError = 1117,

  // 100, 101 and 106 are recorded by no operation (a full disk gives the
  // system's 112): they stay for their messages, which complete the
  // classic table that the report's messages follow (FailureMessage).
  kReadBeyondEnd = 100,
  kDiskWriteFull = 101,
  kFileNotOpen = 103,
  kFileNotOpenForInput = 104,
  kFileNotOpenForOutput = 105,
  kInvalidNumericInput = 106,

  // Bit 29 marks the codes that applications define: no Windows system
  // error code has it.  A failure of the system that has no Windows code
  // (an errno value without one), or whose code the program gives another
  // meaning (a Windows code of 100 to 106), is reported as this base plus
  // its own number.
  kApplicationCodes = 0x20000000,
};

// A failure code as the program passes it on: kSucceeded, or what failed.
// A named code converts to it; a bare number does not, so that none stands
// for a code unnamed.
class FailureCode {
 public:
  constexpr FailureCode() = default;
  // Implicit: a named code is a failure code as it stands.
  // cppcheck-suppress noExplicitConstructor
  constexpr FailureCode(FailureNumber code) : number_(code) {}
  // The code a back end gave as its number.
  static constexpr FailureCode FromSystem(int number) {
    FailureCode code;
    code.number_ = number;
    return code;
  }
  constexpr int Number() const { return number_; }
  friend constexpr bool operator==(FailureCode a, FailureCode b) {
    return a.number_ == b.number_;
  }
  friend constexpr bool operator!=(FailureCode a, FailureCode b) {
    return a.number_ != b.number_;
  }

 private:
  int number_ = kSucceeded;
};

// `code`, a failure code of the system, as the program reports it: one of
// 100 to 106 is moved to the range of kApplicationCodes.
inline int OutsideOwnCodes(int code) {
  return code >= kReadBeyondEnd && code <= kInvalidNumericInput
             ? kApplicationCodes + code
             : code;
}

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_FAILURE_CODES_H_
