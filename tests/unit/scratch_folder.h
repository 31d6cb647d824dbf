// A GoogleTest fixture that gives each test an empty folder of its own in
// $TMPDIR (or /tmp), removed afterwards, with the pending failure code
// cleared.
#ifndef KONVTAL_TESTS_UNIT_SCRATCH_FOLDER_H_
#define KONVTAL_TESTS_UNIT_SCRATCH_FOLDER_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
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
  // Waits until the file `name` has been still for longer than the window
  // of its file system's times, so that a copy read now is trusted.
  void WaitUntilStill(const std::string& name) const {
    os::FileHandle handle = os::kNoFile;
    ASSERT_EQ(os::OpenExisting(Path(name), handle), 0);
    std::int64_t window = os::ChangeTimeWindow(handle);
    os::FileIdentity identity = os::IdentityOf(handle);
    os::Close(handle);
    ASSERT_NE(window, os::kNoChangeTime);
    std::int64_t wait = identity.changedNanoseconds + window - os::FileClock();
    if (wait >= 0)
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
