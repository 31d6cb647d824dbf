#include "text/line_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/line_end_cases.h"

namespace konvtal {

namespace {

// Every line NextLineIn finds in `bytes`, each checked to be a view into
// them that starts where the one before it ended, with its line end.
std::vector<std::string> LinesIn(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  std::string_view view;
  for (std::size_t start = 0; NextLineIn(bytes, pos, view); start = pos) {
    EXPECT_EQ(view.data(), bytes.data() + start);
    lines.emplace_back(view);
  }
  return lines;
}

TEST(NextLineIn, LineEndsAreCrOrCrLfAndSubEndsTheContent) {
  for (const LineEndCase& c : kLineEndCases)
    EXPECT_EQ(LinesIn(c.bytes), c.lines) << c.bytes;
}

TEST(NextLineIn, LinesHaveNoLengthLimit) {
  std::string longLine(300000, 'x');
  longLine[150000] = '\n';
  EXPECT_EQ(LinesIn(longLine + "\r\nshort"),
            (std::vector<std::string>{longLine, "short"}));
}

TEST(ByteOrderMark, OnlyTheWholeMarkAtTheStartCounts) {
  const struct Case {
    std::string first;
    std::size_t mark;
    bool mayBegin;  // too short to tell
  } cases[] = {
      {"\xEF\xBB\xBF" "K1 a", 3, false},
      {"\xEF\xBB\xBF", 3, false},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", 3, false},
      {"\xEF\xBB", 0, true},
      {"\xEF", 0, true},
      {"", 0, true},
      {"\xEF\xBB" "K", 0, false},
      {"\xBB\xBF", 0, false},
      {"K1 \xEF\xBB\xBF", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByteOrderMarkIn(c.first), c.mark) << c.first;
    EXPECT_EQ(MayBeginByteOrderMark(c.first), c.mayBegin) << c.first;
  }
}

// Counted eight bytes at a time: every byte value next to a CR, CRs at
// every place within a word and across words, and the bytes after the last
// whole word.
TEST(LineEndsIn, CountsEveryCr) {
  std::string bytes;
  std::size_t crs = 0;
  for (int value = 0; value < 256; ++value) {
    bytes += static_cast<char>(value);
    if (value % 3 == 0) bytes += "\r\r";
    crs += value == kCR ? 1 : 0;
    crs += value % 3 == 0 ? 2 : 0;
  }
  for (std::size_t from = 0; from < 9; ++from) {
    std::string_view part = std::string_view(bytes).substr(from);
    std::size_t expected = 0;
    for (char byte : part) expected += byte == kCR ? 1 : 0;
    EXPECT_EQ(LineEndsIn(part), expected) << from;
  }
  EXPECT_EQ(LineEndsIn(bytes), crs);
  EXPECT_EQ(BytesIn(bytes, ' '), 1u);
  EXPECT_EQ(BytesIn(bytes, '\0'), 1u);
  EXPECT_EQ(BytesIn(std::string(17, '\xFF'), '\xFF'), 17u);
  EXPECT_EQ(LineEndsIn(std::string(17, kCR)), 17u);
  EXPECT_EQ(LineEndsIn(""), 0u);
}

}  // namespace

}  // namespace konvtal
