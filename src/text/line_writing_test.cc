#include "text/line_writing.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/failure_codes.h"
#include "text/line_file_parts.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

class LineWritingTest : public ScratchFolderTest {};

TEST_F(LineWritingTest, WritesWholeBlocksUntilClosed) {
  LineFile file;
  OpenForWriting(file, Path("out"));
  WriteText(file, std::string(298, 'a'));
  WriteLine(file, "");
  EXPECT_EQ(Get("out"), std::string(256, 'a'));
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
  EXPECT_EQ(Get("out"), std::string(298, 'a') + "\r\n");
  // An empty line is just CR LF; NUL bytes pass unchanged.
  OpenForWriting(file, Path("out"));
  WriteLine(file);
  WriteLine(file, std::string("\0\xE6", 2));
  CloseFile(file);
  EXPECT_EQ(Get("out"), std::string("\r\n\0\xE6\r\n", 6));
}

TEST_F(LineWritingTest, AFullDeviceFailsAtTheLineEnd) {
  LineFile file;
  OpenForWriting(file, "/dev/full");
  ASSERT_EQ(TakeFailureCode(), kSucceeded);
  EXPECT_TRUE(Parts(file).writing.passOnAtLineEnd);
  WriteText(file, "x");
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
  WriteLine(file, "y");
  EXPECT_EQ(TakeFailureCode(), kDiskFull);
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

}  // namespace

}  // namespace konvtal
