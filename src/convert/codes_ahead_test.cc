#include "convert/codes_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "names/name_file.h"
#include "platform/failure_codes.h"
#include "text/line_reading.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

std::vector<std::string> CodesOf(const ExpectedCodes& expected) {
  std::vector<std::string> codes;
  std::uint32_t start = 0;
  for (std::uint32_t end : expected.ends) {
    codes.emplace_back(expected.bytes.data() + start, end - start);
    start = end;
  }
  return codes;
}

class CodesAheadTest : public ScratchFolderTest {
 protected:
  // The codes expected after reading ahead the data file `content`, with
  // the limits `limits` (by default for a name file of any size); the data
  // file is then read from its first line.
  ExpectedCodes Expected(const std::string& content,
                         const CacheLimits& limits = AnyNameFile()) {
    Put("d.asb", content);
    Put("n.txt", "A1 a\r\n");
    LineFile data;
    OpenForReading(data, Path("d.asb"));
    NameFile names;
    names.kept.limits = limits;
    OpenForRereading(names, Path("n.txt"));
    ExpectCodesAhead(data, names);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    Text line;
    ReadLine(data, line);
    EXPECT_EQ(line, content.substr(0, content.find('\r')));
    CloseFile(data);
    CloseFile(names);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    return names.expected;
  }

  static CacheLimits AnyNameFile() {
    CacheLimits limits;
    limits.namesForAhead = 0;
    return limits;
  }
};

TEST_F(CodesAheadTest, TheCodesOfEveryLineUpToAMalformedOne) {
  ExpectedCodes expected = Expected(
      "H> A1 'a'\r\nH> B2 'b'\rH> A1 'c'\r\n\r\nno markers\r\nH> C3 'x'");
  EXPECT_TRUE(expected.complete);
  EXPECT_EQ(CodesOf(expected),
            (std::vector<std::string>{"A1", "B2", "A1", ""}));
  expected = Expected("H> A1 'a'\r\nH> B2 'b'\x1aH> C3 'c'\r\n");
  EXPECT_TRUE(expected.complete);
  EXPECT_EQ(CodesOf(expected), (std::vector<std::string>{"A1", "B2"}));
}

// A hint is given only where every line ahead could be read: a file over
// the limits, with more lines than they allow, or none at all gives none;
// nor where the name file is smaller than the limits say a hint pays for.
TEST_F(CodesAheadTest, NoneBeyondTheLimits) {
  CacheLimits limits = AnyNameFile();
  limits.dataAhead = 16;
  EXPECT_FALSE(Expected("H> A1 'a'\r\nH> B2 'b'\r\n", limits).complete);
  EXPECT_FALSE(Expected("H> A1 'a'\r\n", CacheLimits()).complete);
  limits = AnyNameFile();
  limits.codesAhead = 1;
  EXPECT_FALSE(Expected("H> A1 'a'\r\nH> B2 'b'\r\n", limits).complete);
  EXPECT_TRUE(Expected("H> A1 'a'\r\n", limits).complete);
  EXPECT_FALSE(Expected("").complete);
}

TEST_F(CodesAheadTest, NoneFromAFifo) {
  ASSERT_EQ(mkfifo(Path("d.fifo").c_str(), 0600), 0);
  // A writer held open, so that the data file opens without waiting.
  int fifo = open(Path("d.fifo").c_str(), O_RDWR);
  EXPECT_GE(fifo, 0);
  if (fifo < 0) return;
  LineFile data;
  OpenForReading(data, Path("d.fifo"));
  Put("n.txt", "A1 a\r\n");
  NameFile names;
  names.kept.limits = AnyNameFile();
  OpenForRereading(names, Path("n.txt"));
  ExpectCodesAhead(data, names);
  bool expected = names.expected.complete || !names.expected.ends.empty();
  CloseFile(data);
  CloseFile(names);
  close(fifo);
  EXPECT_FALSE(expected);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

}  // namespace

}  // namespace konvtal
