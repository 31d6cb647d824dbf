// Bytes and the lines the line rule finds in them: one table for the tests
// of the rule in memory and of LineFile's reader, which must agree on it.
#ifndef KONVTAL_TEXT_LINE_END_CASES_H_
#define KONVTAL_TEXT_LINE_END_CASES_H_

#include <string>
#include <vector>

namespace konvtal {

struct LineEndCase {
  std::string bytes;
  std::vector<std::string> lines;
};

inline const LineEndCase kLineEndCases[] = {
    {"A\r\nB\r\n", {"A", "B"}},
    {"A\r\nB", {"A", "B"}},
    {"A\r\n\r\n", {"A", ""}},
    {"A\nB\n", {"A\nB\n"}},
    {"A\rB", {"A", "B"}},
    {"A\r\r\nB", {"A", "", "B"}},
    {"A\n\rB", {"A\n", "B"}},
    {"A\r\n\x1A" "B\r\n", {"A"}},
    {"A\x1A" "B", {"A"}},
    {"", {}},
    {"\x1A", {}},
    {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
};

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_END_CASES_H_
