#include "text/file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/failure_codes.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

// The names refused before the system is asked, and the longest one that
// is not.
TEST(RefusedNameCode, RefusesEmptyTooLongAndNulNames) {
  const struct Case {
    Text name;
    FailureCode code;
  } cases[] = {
      {"", kFileNotFound},
      {Text(kMaxNameLength, 'n'), kSucceeded},
      {Text(kMaxNameLength + 1, 'n'), kPathNotFound},
      {Text("a\0b", 3), kPathNotFound},
      {"Fejl.lst", kSucceeded},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RefusedNameCode(c.name), c.code) << c.name.size();
}

class FileNameTest : public ScratchFolderTest {};

TEST_F(FileNameTest, RenameNeverReplacesAFile) {
  Put("old", "1");
  Put("taken", "2");
  RenameFile(Path("old"), Path("taken"));
  EXPECT_EQ(TakeFailureCode(), kAlreadyExists);
  EXPECT_EQ(Get("taken"), "2");
  RenameFile(Path("missing"), Path("new"));
  EXPECT_EQ(TakeFailureCode(), kFileNotFound);
  RenameFile(Path("old"), Path("new"));
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
  EXPECT_EQ(Get("new"), "1");
}

}  // namespace

}  // namespace konvtal
