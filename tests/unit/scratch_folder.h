// A GoogleTest fixture that gives each test an empty folder of its own in
// $TMPDIR (or /tmp), removed afterwards, with the pending failure code
// cleared.
#ifndef KONVTAL_TESTS_UNIT_SCRATCH_FOLDER_H_
#define KONVTAL_TESTS_UNIT_SCRATCH_FOLDER_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"

#include "text/pending_failure.h"

namespace konvtal {

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* parent = std::getenv("TMPDIR");
    std::string pattern = std::string(parent && *parent ? parent : "/tmp") +
                          "/konvtal-test-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    TakeFailureCode();
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // Nanoseconds until the file `path` has been still for longer than the
  // window of its file system's times, so that a copy read then is
  // trusted; 0 or less once it has.
  static std::int64_t UntilStill(const std::string& path) {
    os::FileHandle handle = os::kNoFile;
    EXPECT_EQ(os::OpenExisting(path, handle), 0);
    std::int64_t window = os::ChangeTimeWindow(handle);
    std::int64_t changed = os::IdentityOf(handle).changedNanoseconds;
    os::Close(handle);
    EXPECT_NE(window, os::kNoChangeTime);
    return changed + window + 1 - os::FileClock();
  }
  // Whether the program keeps a copy of a file in this folder, and so ever
  // trusts one once the file is still: only where this system's kernel
  // keeps the times of the folder's file system (os::TimesKeptBySystem),
  // which a system that cannot say what a file system is never knows.
  bool CopiesKeptHere() const {
    Put(kTimesProbe, "");
    os::FileHandle handle = os::kNoFile;
    EXPECT_EQ(os::OpenExisting(Path(kTimesProbe), handle), 0);
    bool kept = os::TimesKeptBySystem(handle);
    os::Close(handle);
    EXPECT_EQ(std::remove(Path(kTimesProbe).c_str()), 0);
    return kept;
  }
  static constexpr const char* kTimesProbe = "times-probe";
  // Why a test whose premise is a trusted copy is skipped where
  // CopiesKeptHere is false.
  static constexpr const char* kNoCopyKept =
      "os::TimesKeptBySystem is false for the file system of TMPDIR (a "
      "network or FUSE one, or one this build cannot tell): the program "
      "keeps and trusts no copy of a file there";
  void WaitUntilStill(const std::string& name) const {
    std::int64_t wait = UntilStill(Path(name));
    if (wait > 0)
      std::this_thread::sleep_for(std::chrono::nanoseconds(wait + 1000000));
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

}  // namespace konvtal

#endif  // KONVTAL_TESTS_UNIT_SCRATCH_FOLDER_H_
