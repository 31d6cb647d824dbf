#include "convert/name_line.h"

#include <gtest/gtest.h>

namespace konvtal {

TEST(ParseNameLine, FollowsTheFiveSteps) {
  const struct Case {
    const char* line;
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
  }
}

}  // namespace konvtal
