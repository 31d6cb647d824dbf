// Bytes and the lines the line rule finds in them: one table for every
// reader of lines (the rule in memory, LineFile's reader of a data file and
// of a name file, and the name lookups), which must agree on it.
#ifndef KONVTAL_TEXT_LINE_END_CASES_H_
#define KONVTAL_TEXT_LINE_END_CASES_H_

#include <optional>
#include <string>
#include <vector>

namespace konvtal {

struct LineEndCase {
  std::string bytes;
  std::vector<std::string> lines;  // of a file read byte for byte
  // Of the same bytes as a name file, where they differ: a byte-order mark
  // at its very start is not part of its first line.
  std::optional<std::vector<std::string>> nameLines = std::nullopt;

  const std::vector<std::string>& NameLines() const {
    return nameLines ? *nameLines : lines;
  }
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
    // Lines with keys, so that the name lookups find something.
    {"K1 a\rK2 b\r\nK3 c", {"K1 a", "K2 b", "K3 c"}},
    {"K1 a\nK2 b\r\nK2 c\r", {"K1 a\nK2 b", "K2 c"}},
    {"K1 a\r\nK2 b\x1A" "K3 c\r\n", {"K1 a", "K2 b"}},
    {"\r\nK1 a\r\rK1 b", {"", "K1 a", "", "K1 b"}},
    // A byte-order mark begins a name file's content, and only there.
    {"\xEF\xBB\xBF" "K1 a\r\nK2 b",
     {"\xEF\xBB\xBF" "K1 a", "K2 b"},
     std::vector<std::string>{"K1 a", "K2 b"}},
    {"\xEF\xBB\xBF", {"\xEF\xBB\xBF"}, std::vector<std::string>{}},
    {"\xEF\xBB\xBF\r\nK1 a", {"\xEF\xBB\xBF", "K1 a"},
     std::vector<std::string>{"", "K1 a"}},
    {"\xEF\xBB\xBF\x1A" "K1 a", {"\xEF\xBB\xBF"}, std::vector<std::string>{}},
    {"\xEF\xBB\xBF\xEF\xBB\xBF" "K1 a",
     {"\xEF\xBB\xBF\xEF\xBB\xBF" "K1 a"},
     std::vector<std::string>{"\xEF\xBB\xBF" "K1 a"}},
    {"\xEF\xBB" "K1 a", {"\xEF\xBB" "K1 a"}},
    {"K1 a\r\n\xEF\xBB\xBF" "K2 b", {"K1 a", "\xEF\xBB\xBF" "K2 b"}},
};

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_END_CASES_H_
