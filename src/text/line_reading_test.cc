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
  // Every line of a file, as ReadLine reads them, or with `inPlace` as the
  // conversion pass does: in place where the line is at hand.
  std::vector<Text> Lines(const std::string& bytes, bool inPlace = false) {
    Put("in", bytes);
    LineFile file;
    OpenForReading(file, Path("in"));
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    std::vector<Text> lines;
    Text line;
    std::string_view view;
    while (!AtEndOfFile(file)) {
      if (inPlace && TakeLineAtHand(file, view)) {
        lines.emplace_back(view);
        continue;
      }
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
  for (bool inPlace : {false, true})
    for (const LineEndCase& c : kLineEndCases)
      EXPECT_EQ(Lines(c.bytes, inPlace), c.lines) << inPlace;
}

// Also where a line, or its CR LF, crosses the end of a read block: the
// line taken in place gives way to ReadLine there.
TEST_F(LineReadingTest, LinesHaveNoLengthLimit) {
  std::string longLine(300000, 'x');
  longLine[150000] = '\n';
  std::string edge(64 * 1024 - 1, 'y');
  std::string split(64 * 1024 - 3, 'w');
  for (bool inPlace : {false, true}) {
    EXPECT_EQ(Lines("a\r\n" + longLine + "\r\nshort", inPlace),
              (Lines_{"a", longLine, "short"}));
    // A CR LF split across two read blocks is one line end.
    EXPECT_EQ(Lines(edge + "\r\nz", inPlace), (Lines_{edge, "z"}));
    EXPECT_EQ(Lines("v\r" + split + "\r\nz\x1A", inPlace),
              (Lines_{"v", split, "z"}));
  }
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
