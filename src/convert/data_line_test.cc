#include "convert/data_line.h"

#include <gtest/gtest.h>

#include <string>

namespace konvtal {

TEST(SplitDataLine, SplitsAtTheFirstMarkers) {
  const struct Case {
    const char* line;
    bool malformed;
    const char* head;
    const char* code;
    const char* tail;
  } cases[] = {
      {"S<Q> ABC1 'T' 1.0", false, "S<Q> ", "ABC1", " 'T' 1.0"},
      {"", false, "", "", ""},
      {"   ", true, "", "", ""},
      {"no markers", true, "", "", ""},
      {"a> b", true, "", "", ""},
      {"a 'b", true, "", "", ""},
      // the blank after ">" is also the blank before "'"
      {"AB> 'x", false, "AB> ", "", " 'x"},
      // "> " followed at once by " '"
      {"AB>  'x", false, "AB> ", "", " 'x"},
      // " '" before "> ": bytes q to p+1 stand in head and tail
      {"x 'y> z", false, "x 'y> ", "", " 'y> z"},
      // later markers are ordinary bytes
      {"A> B> C 'D '", false, "A> ", "B> C", " 'D '"},
      // ">" and "'" without their blanks, and markers at either end
      {"x>y> z'a 'b", false, "x>y> ", "z'a", " 'b"},
      {"'> '", false, "'> ", "", " '"},
      {"a> b'>", true, "", "", ""},
      {"' a>", true, "", "", ""},
  };
  for (const Case& c : cases) {
    DataLineParts parts = SplitDataLine(c.line);
    EXPECT_EQ(parts.malformed, c.malformed) << c.line;
    EXPECT_EQ(parts.head, c.head) << c.line;
    EXPECT_EQ(parts.code, c.code) << c.line;
    EXPECT_EQ(parts.tail, c.tail) << c.line;
  }
}

TEST(SplitDataLine, RebuildsALongLineWithNulBytes) {
  std::string line = std::string(5000, 'h') + "> " + std::string("C\0D", 3) +
                     " '" + std::string(5000, 't');
  DataLineParts parts = SplitDataLine(line);
  ASSERT_FALSE(parts.malformed);
  EXPECT_EQ(parts.code, std::string("C\0D", 3));
  EXPECT_EQ(std::string(parts.head) + std::string(parts.code) +
                std::string(parts.tail),
            line);
}

}  // namespace konvtal
