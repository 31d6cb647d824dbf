#include "text/line_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure_codes.h"
#include "text/line_end_cases.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

class LineReadingTest : public ScratchFolderTest {
 protected:
  // Every line of a file, as the conversion pass reads them.
  std::vector<Text> Lines(const std::string& bytes) {
    Put("in", bytes);
    LineFile file;
    OpenForReading(file, Path("in"));
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    std::vector<Text> lines;
    Text line;
    while (!AtEndOfFile(file)) {
      ReadLine(file, line);
      lines.push_back(line);
    }
    EXPECT_TRUE(AtEndOfFile(file));  // and it stays the end
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    return lines;
  }
};

typedef std::vector<Text> Lines_;

// The reader of a data file finds the lines of the table, byte for byte.
TEST_F(LineReadingTest, LineEndsAreCrOrCrLfAndSubEndsTheFile) {
  for (const LineEndCase& c : kLineEndCases) EXPECT_EQ(Lines(c.bytes), c.lines);
}

TEST_F(LineReadingTest, LinesHaveNoLengthLimit) {
  std::string longLine(300000, 'x');
  longLine[150000] = '\n';
  EXPECT_EQ(Lines(longLine + "\r\nshort"), (Lines_{longLine, "short"}));
  // A CR LF split across two read blocks is one line end.
  std::string edge(64 * 1024 - 1, 'y');
  EXPECT_EQ(Lines(edge + "\r\nz"), (Lines_{edge, "z"}));
}

TEST_F(LineReadingTest, ReopeningStartsAgainAtTheFirstLine) {
  Put("names", "one\r\ntwo\r\n");
  LineFile file;
  OpenForReading(file, Path("names"));
  Text line;
  ReadLine(file, line);
  ReadLine(file, line);
  EXPECT_EQ(line, "two");
  OpenForReading(file, Path("names"));
  ReadLine(file, line);
  EXPECT_EQ(line, "one");
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

}  // namespace

}  // namespace konvtal
