/*
 * Runs a table of name-file lines through ParseNameLine, checking key and name, and that a line
 * with a key contains its KeyMark.
 */
#include "names/name_line.h"

#include <gtest/gtest.h>

namespace konvtal {

TEST(ParseNameLine, FollowsTheFiveSteps) {
  const struct Case {
    const char* line;
    // Empty when no blank ends a first word: "ord" is all name, as is "ABC1\tnavn", since a tab
    // does not split.
    const char* key;
    const char* name;
  } cases[] = {
      {"ABC1 abc_navn", "ABC1", "abc_navn"},
      {"  ABC1    abc  ", "ABC1", "abc  "},
      {"ABC1 navn ! kommentar", "ABC1", "navn "},
      {"ABC1 na!vn", "ABC1", "na"},
      {"! kun kommentar", "", ""},
      {"!ABC1 x", "", ""},
      {"", "", ""},
      {"     ", "", ""},
      {"ord", "", "ord"},
      {"ABC1 ", "ABC1", ""},
      {"ABC1\tnavn", "", "ABC1\tnavn"},
      {"ABC1\tnavn mere", "ABC1\tnavn", "mere"},
      {"\t ABC1 \t navn", "ABC1", "navn"},
  };
  for (const Case& c : cases) {
    NameLineParts parts = ParseNameLine(c.line);
    EXPECT_EQ(parts.key, c.key) << c.line;
    EXPECT_EQ(parts.name, c.name) << c.line;
    // The scan for candidates looks only at lines that hold the key mark.
    if (!parts.key.empty()) {
      // ScanForName searches for this mark, so a key without it would be missed there yet found by
      // ScanLines.
      EXPECT_NE(std::string_view(c.line).find(KeyMark(parts.key)),
                std::string_view::npos)
          << c.line;
    }
  }
}

}  // namespace konvtal
