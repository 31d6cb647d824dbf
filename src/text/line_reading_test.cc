#include "text/line_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/failure_codes.h"
#include "text/line_end_cases.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

class LineReadingTest : public ScratchFolderTest {
 protected:
  // Every line of a file, as ReadLine reads them, or with `inPlace` as the
  // conversion pass does: in place where the line is at hand, with no end
  // test before it, otherwise after the end test.
  std::vector<Text> Lines(const std::string& bytes, bool inPlace = false) {
    Put("in", bytes);
    LineFile file;
    OpenForReading(file, Path("in"));
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    std::vector<Text> lines;
    Text line;
    std::string_view view;
    // More lines than bytes would be lines that never end.
    while (lines.size() <= bytes.size()) {
      if (inPlace && TakeLineAtHand(file, view)) {
        lines.emplace_back(view);
        continue;
      }
      if (AtEndOfFile(file)) break;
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

// The SUB is looked for ahead of the lines cut, some lines at a time: one
// anywhere in many lines, either side of where a search ahead or a block
// ends, inside a line longer than the search, ends the lines there.
TEST_F(LineReadingTest, SubEndsTheLinesWhereverItLies) {
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < 150000; ++i)
    bytes += "line " + std::to_string(i) + std::string(i % 97, 'x') + "\r\n";
  std::string longLine = "a\r\n" + std::string(10000, 'y') + "\r\nb";
  const struct Case {
    const std::string* bytes;
    std::size_t subAt;
  } cases[] = {
      {&bytes, 0},          {&bytes, 1},           {&bytes, 4095},
      {&bytes, 4096},       {&bytes, 4200},        {&bytes, 9000},
      {&bytes, 65535},      {&bytes, 65536},       {&bytes, 65537},
      {&bytes, 140000},     {&bytes, bytes.size()}, {&longLine, 3},
      {&longLine, 8000},    {&longLine, 10003},    {&longLine, 10006},
  };
  for (const Case& c : cases) {
    std::string withSub = *c.bytes;
    withSub.insert(c.subAt, 1, '\x1A');
    Lines_ expected;
    std::size_t pos = 0;
    std::string_view line;
    while (NextLineIn(withSub, pos, line)) expected.emplace_back(line);
    for (bool inPlace : {false, true})
      EXPECT_EQ(Lines(withSub, inPlace), expected) << c.subAt << inPlace;
  }
}

// A reader of `bytes` that hands a LineCutter at most `most` bytes a read,
// and fails every read from `failFrom` on with code 5.
struct PieceReader {
  std::string_view bytes;
  std::size_t most;
  std::uint64_t failFrom;
};

// Hands `cutter` the piece it waits for, noting where it lay in `trace`.
void Hand(LineCutter& cutter, const PieceReader& reader, std::string& trace) {
  const WantedPiece& wanted = cutter.wanted;
  trace += "@" + std::to_string(wanted.offset) + ":" +
           std::to_string(wanted.capacity) + " ";
  if (wanted.offset >= reader.failFrom) {
    HandPiece(cutter, 0, 5);
    return;
  }
  std::string_view piece = reader.bytes.substr(
      std::min<std::uint64_t>(wanted.offset, reader.bytes.size()));
  piece = piece.substr(0, std::min(wanted.capacity, reader.most));
  std::memcpy(wanted.into, piece.data(), piece.size());
  HandPiece(cutter, piece.size(), 0);
}

// Every line `cutter` cuts, "=" and the line, after the pieces it waited
// for, "$" at the end.
std::string CutAll(LineCutter& cutter, const PieceReader& reader) {
  std::string trace;
  for (;;) {
    bool atEnd = false;
    while (!CutEndTest(cutter, atEnd)) Hand(cutter, reader, trace);
    if (atEnd) return trace + "$";
    Text line;
    while (!CutNextLine(cutter, line)) Hand(cutter, reader, trace);
    trace += "=" + line + " ";
  }
}

// The pieces a cutter waits for are the reads its reader makes: their
// offsets and sizes, the first read's size, the first bytes read again
// until they tell a byte-order mark, the LF looked for at once after a CR
// that ends a piece, a failed read ending the bytes.
TEST(LineCutterTest, WaitsForThePiecesItsReaderReads) {
  const std::uint64_t never = UINT64_MAX;
  const struct Case {
    const char* title;
    std::string bytes;
    FirstLine firstLine;
    std::size_t most, firstRead;
    std::uint64_t failFrom;
    std::string trace;
  } cases[] = {
      {"a mark one byte a read",
       "\xEF\xBB\xBF"
       "a\r\nb",
       FirstLine::kAfterByteOrderMark, 1, 128, never,
       "@0:128 @1:65535 @2:65534 @3:65536 @4:65536 @5:65536 =a @6:65536 "
       "@7:65536 =b $"},
      {"the start of a mark, then the end", "\xEF\xBB",
       FirstLine::kAfterByteOrderMark, 1, 65536, never,
       "@0:65536 @1:65535 @2:65534 @2:65536 =\xEF\xBB $"},
      {"the same bytes, byte for byte", "\xEF\xBB", FirstLine::kAtFirstByte, 1,
       65536, never, "@0:65536 @1:65536 @2:65536 =\xEF\xBB $"},
      {"a line across pieces, SUB", "abcde\r\nf\x1Ag", FirstLine::kAtFirstByte,
       4, 65536, never, "@0:65536 @4:65536 =abcde @8:65536 =f $"},
      {"a read failing after a CR", "ab\r\ncd", FirstLine::kAtFirstByte, 3,
       65536, 3, "@0:65536 @3:65536 =ab $"},
      {"a read failing in a mark",
       "\xEF\xBB\xBF"
       "a",
       FirstLine::kAfterByteOrderMark, 1, 65536, 1, "@0:65536 @1:65535 $"},
  };
  for (const Case& c : cases) {
    LineCutter cutter;
    StartCutting(cutter, c.firstLine, 0, c.firstRead);
    EXPECT_EQ(CutAll(cutter, {c.bytes, c.most, c.failFrom}), c.trace)
        << c.title;
    EXPECT_EQ(TakeFailureCode(),
              c.failFrom == never ? kSucceeded : FailureCode::FromSystem(5))
        << c.title;
  }
  // Bytes handed whole are all there is: no piece is waited for.
  LineCutter cutter;
  CutWholeBytes(cutter, FirstLine::kAfterByteOrderMark,
                "\xEF\xBB\xBF"
                "a\r\n\x1A"
                "b");
  EXPECT_EQ(CutAll(cutter, {"", 0, 0}), "=a $");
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
