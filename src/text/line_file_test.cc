#include "text/line_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <string>

#include "platform/failure_codes.h"
#include "text/line_reading.h"
#include "text/line_writing.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

class LineFileTest : public ScratchFolderTest {};

TEST_F(LineFileTest, OperationsOnTheWrongStateRecordTheirCodes) {
  LineFile file;
  WriteText(file, "x");
  EXPECT_EQ(TakeFailureCode(), kFileNotOpenForOutput);
  WriteText(file, "x");
  WriteLine(file, "y");
  EXPECT_EQ(TakeFailureCode(), kFileNotOpen);
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kFileNotOpen);
  Text line = "old";
  ReadLine(file, line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(TakeFailureCode(), kFileNotOpenForInput);
  EXPECT_TRUE(AtEndOfFile(file));
  EXPECT_EQ(TakeFailureCode(), kFileNotOpenForInput);
}

TEST_F(LineFileTest, FailedOpensGiveWindowsCodes) {
  mkdir(Path("dir").c_str(), 0755);
  Put("file", "x");
  const struct Case {
    std::string name;
    bool forWriting;
    FailureCode code;
  } cases[] = {
      {Path("missing"), false, kFileNotFound},
      {Path("nodir/file"), false, kPathNotFound},
      {Path("nodir/file"), true, kPathNotFound},
      {Path("file/below"), false, kPathNotFound},
      {Path("dir"), false, kAccessDenied},
      {Path("dir"), true, kAccessDenied},
      {"", false, kFileNotFound},
      {"", true, kFileNotFound},
      {Path(std::string(260, 'n')), true, kPathNotFound},
  };
  for (const Case& c : cases) {
    LineFile file;
    if (c.forWriting)
      OpenForWriting(file, c.name);
    else
      OpenForReading(file, c.name);
    EXPECT_EQ(TakeFailureCode(), c.code) << c.name;
    EXPECT_EQ(StateOf(file), LineFileState::kClosed);
    EXPECT_EQ(NameOf(file), c.name);
  }
}

TEST_F(LineFileTest, AFileHeldForWritingCannotBeOpenedAgain) {
  Put("data", "keep\r\n");
  LineFile writer, reader, other;
  OpenForWriting(writer, Path("out"));
  OpenForReading(reader, dir_ + "/./out");  // another name, the same file
  EXPECT_EQ(TakeFailureCode(), kSharingViolation);
  OpenForWriting(other, Path("out"));
  EXPECT_EQ(TakeFailureCode(), kSharingViolation);

  OpenForReading(reader, Path("data"));
  OpenForReading(other, Path("data"));  // two readers may share
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
  LineFile third;
  OpenForWriting(third, Path("data"));
  EXPECT_EQ(TakeFailureCode(), kSharingViolation);
  EXPECT_EQ(Get("data"), "keep\r\n");  // refused before emptying
  CloseFile(writer);
  CloseFile(reader);
  CloseFile(other);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

// The check that a file opened by one name is not one the run knows by
// another looks at the opened file: a hard or symbolic link to it counts,
// a name turned to another file since the open does not.
TEST_F(LineFileTest, HoldsFileNamedAsksTheOpenedFile) {
  Put("held", "held\r\n");
  Put("other", "other\r\n");
  ASSERT_EQ(link(Path("held").c_str(), Path("hard").c_str()), 0);
  ASSERT_EQ(symlink("held", Path("soft").c_str()), 0);
  LineFile file;
  EXPECT_FALSE(HoldsFileNamed(file, Path("held")));  // nothing open
  OpenForWriting(file, Path("soft"), os::CreateMode::kKeep);
  ASSERT_EQ(TakeFailureCode(), kSucceeded);
  ASSERT_EQ(rename(Path("other").c_str(), Path("soft").c_str()), 0);
  EXPECT_TRUE(HoldsFileNamed(file, Path("held")));
  EXPECT_TRUE(HoldsFileNamed(file, Path("hard")));
  EXPECT_FALSE(HoldsFileNamed(file, Path("soft")));
  EXPECT_FALSE(HoldsFileNamed(file, Path("missing")));
  EXPECT_FALSE(HoldsFileNamed(file, Path("") + std::string(260, '.')));
  EXPECT_EQ(Get("held"), "held\r\n");  // opened without emptying
  EmptyFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
  EXPECT_EQ(Get("held"), "");
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

}  // namespace

}  // namespace konvtal
