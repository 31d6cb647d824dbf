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

}  // namespace

}  // namespace konvtal
