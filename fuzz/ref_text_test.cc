#include "ref_text.h"

#include <gtest/gtest.h>

namespace konvtal {

TEST(FindText, FindsTheLeftmostOccurrenceAndNeverAnEmptyNeedle) {
  EXPECT_EQ(FindText("> ", "AB> 'x"), 3);
  EXPECT_EQ(FindText(" '", "AB> 'x"), 4);  // shares the blank with "> "
  EXPECT_EQ(FindText("a", "banana"), 2);
  EXPECT_EQ(FindText("", "abc"), 0);
  EXPECT_EQ(FindText("a", ""), 0);
  EXPECT_EQ(FindText("ab", "a"), 0);
  EXPECT_EQ(FindText("A", "abc"), 0);
  EXPECT_EQ(FindText(Text("\0b", 2), Text("a\0b", 3)), 2);
}

TEST(SubText, ClampsAsTheTableSays) {
  const struct Case {
    std::int64_t start, count;
    const char* expected;
  } cases[] = {
      {1, 3, "abc"}, {0, 3, "abc"},  {-4, 2, "ab"}, {0, 6, "abcdef"},
      {3, 100, "cdef"}, {6, 1, "f"}, {7, 1, ""},    {2, -1, ""},
      {2, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubText("abcdef", c.start, c.count), c.expected)
        << "start " << c.start << " count " << c.count;
  EXPECT_EQ(SubText("", 1, 1), "");
}

TEST(RemoveAt, RemovesInPlaceAndIgnoresStartsBelowOne) {
  const struct Case {
    std::int64_t start, count;
    const char* expected;
  } cases[] = {
      {3, 1, "1230:05"}, {0, 1, "12:30:05"}, {-1, 5, "12:30:05"},
      {9, 1, "12:30:05"}, {1, 0, "12:30:05"}, {6, 100, "12:30"},
      {1, 8, ""},
  };
  for (const Case& c : cases) {
    Text text = "12:30:05";
    RemoveAt(text, c.start, c.count);
    EXPECT_EQ(text, c.expected) << "start " << c.start << " count " << c.count;
  }
}

}  // namespace konvtal
