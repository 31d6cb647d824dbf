#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/failure_codes.h"
#include "platform/files.h"
#include "unit/scratch_folder.h"
#include "unit/temporary_folder.h"

namespace konvtal {

namespace {

class UnnamedTemporaryTest : public ScratchFolderTest {};

// It lies in TMPDIR without a name there, readable and writable by its
// owner alone, and reads back what was written at any offset.
TEST_F(UnnamedTemporaryTest, HoldsBytesWithoutANameInTheTemporaryFolder) {
  ASSERT_EQ(mkdir(Path("tmp").c_str(), 0700), 0);
  TemporaryFolderIs tmp(Path("tmp"));
  os::FileHandle handle = os::kNoFile;
  ASSERT_EQ(os::CreateUnnamedTemporary(handle), kSucceeded);
  EXPECT_EQ(NamesIn(Path("tmp")), 0);
  struct stat info;
  ASSERT_EQ(fstat(static_cast<int>(handle), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_nlink, 0u);
  struct stat folder;
  ASSERT_EQ(stat(Path("tmp").c_str(), &folder), 0);
  EXPECT_EQ(info.st_dev, folder.st_dev);

  const std::string bytes = "abc\r\ndef\r\n" + std::string(70000, 'x');
  EXPECT_EQ(os::Write(handle, bytes.data(), bytes.size()), kSucceeded);
  char read[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(os::ReadAt(handle, 5, read, 3, got), kSucceeded);
  EXPECT_EQ(std::string(read, got), "def");
  EXPECT_EQ(os::ReadAt(handle, bytes.size(), read, 3, got), kSucceeded);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(os::Close(handle), kSucceeded);
  EXPECT_EQ(NamesIn(Path("tmp")), 0);
}

// A temporary folder that is not there makes none; one that is full takes
// no more bytes, and leaves no name behind either.
TEST_F(UnnamedTemporaryTest, FailsWithTheSystemsCode) {
  {
    TemporaryFolderIs tmp(Path("missing"));
    os::FileHandle handle = os::kNoFile;
    EXPECT_EQ(os::CreateUnnamedTemporary(handle), kFileNotFound);
    EXPECT_EQ(handle, os::kNoFile);
  }
  TinyTmpfs tiny(Path("tiny"), "8k");
  if (!tiny.mounted) GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
  TemporaryFolderIs tmp(Path("tiny"));
  os::FileHandle handle = os::kNoFile;
  ASSERT_EQ(os::CreateUnnamedTemporary(handle), kSucceeded);
  const std::string bytes(std::size_t{64} * 1024, 'x');
  EXPECT_EQ(os::Write(handle, bytes.data(), bytes.size()), kDiskFull);
  EXPECT_EQ(os::Close(handle), kSucceeded);
  EXPECT_EQ(NamesIn(Path("tiny")), 0);
}

}  // namespace

}  // namespace konvtal
