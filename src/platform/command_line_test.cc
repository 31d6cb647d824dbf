#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace konvtal {

namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> arguments;
};

void ExpectSplits(const std::vector<SplitCase>& cases) {
  for (const SplitCase& c : cases)
    EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << "line: " << c.line;
}

TEST(SplitCommandLine, RunsOfBytes1To32Separate) {
  ExpectSplits({
      {"", {}},
      {" \t  ", {}},
      {"KONVTAL.exe ud.cmd data.asb navne.txt",
       {"KONVTAL.exe", "ud.cmd", "data.asb", "navne.txt"}},
      {"  p   a\tb\r\nc ", {"p", "a", "b", "c"}},
      {"p\001a\037b\040c", {"p", "a", "b", "c"}},
      // Bytes above 32 are argument bytes, Windows-1252 letters included.
      {"p m\xE6ngde.asb \x7F\xA0x", {"p", "m\xE6ngde.asb", "\x7F\xA0x"}},
  });
}

TEST(SplitCommandLine, QuotesGroupAndAreDropped) {
  ExpectSplits({
      {"\"C:\\Program Files\\KONVTAL.exe\" ud.cmd",
       {"C:\\Program Files\\KONVTAL.exe", "ud.cmd"}},
      {"p \"my data.asb\" n", {"p", "my data.asb", "n"}},
      {"p x\"a b\"y", {"p", "xa by"}},
      {"p \"a\"\"b\"", {"p", "ab"}},
      {"p \" \"", {"p", " "}},
      {"p \"\t\x01\"", {"p", "\t\x01"}},
      // An unclosed quote runs to the end of the line, blanks and all.
      {"p \"b c  ", {"p", "b c  "}},
      // A backslash is an ordinary byte, also before a quote.
      {"p \"a\\\" b", {"p", "a\\", "b"}},
  });
}

TEST(SplitCommandLine, EmptyQuotesNeverMakeAnArgument) {
  ExpectSplits({
      {"p \"\" b", {"p", "b"}},
      {"\"\"", {}},
      {"p \"\" \"\"\t\"\"", {"p"}},
      {"p \"\"\"\" x", {"p", "x"}},
      {"p \"\"x", {"p", "x"}},
      {"p a\"\"b", {"p", "ab"}},
      {"p \"\"\"a b\"", {"p", "a b"}},
      // A lone quote at the end opens a stretch with nothing in it.
      {"p a \"", {"p", "a"}},
      {"p \"\"\"", {"p"}},
  });
}

}  // namespace

}  // namespace konvtal
