#include "convert/name_index.h"

#include <gtest/gtest.h>

#include "convert/name_line.h"
#include "text/line_file.h"

namespace {

// What a scan of the name file from its start finds for `code`.
bool ScanFor(std::string_view content, std::string_view code,
             std::string_view& name) {
  std::size_t pos = 0;
  std::string_view line;
  while (NextLineIn(content, pos, line)) {
    NameLineParts parts = ParseNameLine(line);
    if (parts.key == code) {
      name = parts.name;
      return true;
    }
  }
  return false;
}

TEST(NameIndex, FindsWhatTheScanFinds) {
  const std::string content =
      "! comment\r\n"
      "A1 first  \r\n"
      "A1 second\r\n"
      "  B2\tx name with blanks\r\n"
      "a1 lower\r\n"
      "\r\n"
      "C3 ! only a comment\r\n"
      "D4 d\x1a" "E5 hidden\r\n";
  NameIndex index;
  BuildNameIndex(index, 1, content, 1 << 20);
  ASSERT_TRUE(index.usable);
  const char* codes[] = {"A1", "a1", "B2\tx", "B2", "", "C3",
                         "D4", "E5", "missing", "A1 "};
  for (const char* code : codes) {
    std::string_view fromIndex, fromScan;
    bool inIndex = LookUpName(index, code, fromIndex);
    EXPECT_EQ(inIndex, ScanFor(content, code, fromScan)) << code;
    EXPECT_EQ(fromIndex, fromScan) << code;
  }
  std::string_view name;
  ASSERT_TRUE(LookUpName(index, "A1", name));
  EXPECT_EQ(name, "first  ");
}

// Name files whose lines an index may miscount: CR without LF, and a last
// line without a line end.  Sixteen keys are enough to fill an index sized
// for too few lines, whose lookups would then search without end (the
// test's time limit catches that).
TEST(NameIndex, LineEndsTheCountMustSee) {
  std::string crOnly, noFinalLineEnd;
  for (int i = 0; i < 16; ++i) {
    std::string line = "K" + std::to_string(i) + " n" + std::to_string(i);
    crOnly += line + "\r";
    noFinalLineEnd += (i > 0 ? "\r\n" : "") + line;
  }
  const struct Case {
    const char* title;
    std::string content;
  } cases[] = {
      {"CR-only line ends", crOnly},
      {"no final line end", noFinalLineEnd},
      {"one line without a line end", "K0 n0"},
      {"LF alone is data", "K0 n0\nK1 n1\r\n"},
  };
  const char* codes[] = {"K0", "K1", "K9", "K15", "K16", "", "missing"};
  for (const Case& c : cases) {
    NameIndex index;
    BuildNameIndex(index, 1, c.content, 1 << 20);
    ASSERT_TRUE(index.usable) << c.title;
    for (const char* code : codes) {
      std::string_view fromIndex, fromScan;
      bool inIndex = LookUpName(index, code, fromIndex);
      EXPECT_EQ(inIndex, ScanFor(c.content, code, fromScan))
          << c.title << ": " << code;
      EXPECT_EQ(fromIndex, fromScan) << c.title << ": " << code;
    }
  }
}

TEST(NameIndex, ManyKeysAndASmallBudget) {
  std::string content;
  for (int i = 0; i < 5000; ++i)
    content += "K" + std::to_string(i) + " n" + std::to_string(i) + "\r\n";
  NameIndex index;
  BuildNameIndex(index, 7, content, 1 << 20);
  ASSERT_TRUE(index.usable);
  std::string_view name;
  ASSERT_TRUE(LookUpName(index, "K4999", name));
  EXPECT_EQ(name, "n4999");
  EXPECT_FALSE(LookUpName(index, "K5000", name));
  BuildNameIndex(index, 8, content, 1000);
  EXPECT_FALSE(index.usable);
}

}  // namespace
