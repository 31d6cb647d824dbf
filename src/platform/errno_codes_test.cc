// Every errno value becomes a code that means what it means: never one of
// the program's own codes, nor a code the program reports for another
// failure.
#include "platform/errno_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>

#include "platform/failure_codes.h"

namespace konvtal {

namespace {

// Far beyond every errno value a system defines.
const int kLastErrnoLooked = 4095;

TEST(ErrnoCodesTest, NoErrnoReadsAsAnotherFailure) {
  // The codes the program reports by name, and the errno values that mean
  // the same.
  const std::map<int, std::set<int>> meaning = {
      {kFileNotFound, {ENOENT}},
      {kPathNotFound, {ENOTDIR}},
      {kTooManyOpenFiles, {EMFILE, ENFILE}},
      {kAccessDenied, {EACCES, EPERM, EROFS, EISDIR, ETXTBSY}},
      {kInvalidHandle, {EBADF}},
      {kNotEnoughMemory, {ENOMEM}},
      {kSharingViolation, {}},
      {kDiskFull, {ENOSPC, EDQUOT}},
      {kAlreadyExists, {EEXIST}},
      {kFileTooLarge, {EFBIG}},
      {kFilenameTooLong, {ENAMETOOLONG}},
      {kBrokenPipe, {EPIPE}},
      {kDeviceIoError, {EIO}},
  };
  for (int error = 1; error <= kLastErrnoLooked; ++error) {
    SCOPED_TRACE(error);
    int code = os::CodeFromErrno(error);
    EXPECT_NE(code, kSucceeded);
    EXPECT_FALSE(code >= kReadBeyondEnd && code <= kInvalidNumericInput);
    auto named = meaning.find(code);
    if (named != meaning.end()) {
      EXPECT_EQ(named->second.count(error), 1u);
    }
    // Outside the table, the errno value itself, where no Windows code is.
    if (code >= kApplicationCodes) {
      EXPECT_EQ(code, kApplicationCodes + error);
    }
  }
}

TEST(ErrnoCodesTest, NetworkFailuresGetTheWindowsCodesOfAShare) {
  struct Row {
    int error;
    int code;
  };
  // Linux numbers these 100, 101, 103, 104 and 106: passed through, they
  // read as the program's own codes or as a full disk.
  const Row rows[] = {
      {ENETDOWN, 1222},      // ERROR_NO_NETWORK
      {ENETUNREACH, 1231},   // ERROR_NETWORK_UNREACHABLE
      {ECONNABORTED, 1236},  // ERROR_CONNECTION_ABORTED
      {ECONNRESET, 64},      // ERROR_NETNAME_DELETED
      {EISCONN, 1230},       // ERROR_CONNECTION_ACTIVE
      {EHOSTUNREACH, 1232},  // ERROR_HOST_UNREACHABLE
      {ENOTCONN, 2250},      // ERROR_NOT_CONNECTED: a FUSE daemon gone
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(os::CodeFromErrno(row.error), row.code);
  }
}

TEST(ErrnoCodesTest, NoErrnoAtAllStillFails) {
  EXPECT_EQ(os::CodeFromErrno(0), kSucceeded);
  EXPECT_EQ(os::CodeFromErrno(-5), kApplicationCodes);
  EXPECT_EQ(os::CodeFromErrno(kLastErrnoLooked + 1),
            kApplicationCodes + kLastErrnoLooked + 1);
}

}  // namespace

}  // namespace konvtal
