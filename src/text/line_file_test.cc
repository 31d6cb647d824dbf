#include "text/line_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "text/line_end_cases.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

class LineFileTest : public ScratchFolderTest {
 protected:
  // Every line of a file, as the conversion pass reads them.
  std::vector<Text> Lines(const std::string& bytes) {
    Put("in", bytes);
    LineFile file;
    OpenForReading(file, Path("in"));
    EXPECT_EQ(TakeFailureCode(), 0);
    std::vector<Text> lines;
    Text line;
    while (!AtEndOfFile(file)) {
      ReadLine(file, line);
      lines.push_back(line);
    }
    EXPECT_TRUE(AtEndOfFile(file));  // and it stays the end
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), 0);
    return lines;
  }
};

typedef std::vector<Text> Lines_;

// The reader finds the lines the line rule finds in memory.
TEST_F(LineFileTest, LineEndsAreCrOrCrLfAndSubEndsTheFile) {
  for (const LineEndCase& c : kLineEndCases) EXPECT_EQ(Lines(c.bytes), c.lines);
}

TEST_F(LineFileTest, LinesHaveNoLengthLimit) {
  std::string longLine(300000, 'x');
  longLine[150000] = '\n';
  EXPECT_EQ(Lines(longLine + "\r\nshort"), (Lines_{longLine, "short"}));
  // A CR LF split across two read blocks is one line end.
  std::string edge(64 * 1024 - 1, 'y');
  EXPECT_EQ(Lines(edge + "\r\nz"), (Lines_{edge, "z"}));
}

TEST_F(LineFileTest, ReopeningStartsAgainAtTheFirstLine) {
  Put("names", "one\r\ntwo\r\n");
  LineFile file;
  OpenForReading(file, Path("names"));
  Text line;
  ReadLine(file, line);
  ReadLine(file, line);
  EXPECT_EQ(line, "two");
  OpenForReading(file, Path("names"));
  ReadLine(file, line);
  EXPECT_EQ(line, "one");
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);
}

// The first line of the file open in `file`, and the copy serving it.
std::uint64_t FirstLineAndCopy(LineFile& file, Text& line) {
  ReadLine(file, line);
  std::string_view content;
  EXPECT_TRUE(WholeInMemory(file, content));
  KeptCopy* copy = TrustedCopy(file);
  return copy ? copy->id : 0;
}

TEST_F(LineFileTest, AFileChangedLatelyIsReadAnewAtEveryOpen) {
  Put("names", "one\r\ntwo\r\n");
  LineFile file;
  Text line;
  OpenForRereading(file, Path("names"));
  EXPECT_EQ(FirstLineAndCopy(file, line), 0u);  // too recent to trust
  EXPECT_EQ(line, "one");
  std::uint64_t first = file.kept.copy.id;
  Put("names", "ONE\r\ntwo\r\n");  // the same size, within the same moment
  OpenForRereading(file, Path("names"));
  EXPECT_EQ(FirstLineAndCopy(file, line), 0u);
  EXPECT_EQ(line, "ONE");
  EXPECT_NE(file.kept.copy.id, first);
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);
}

TEST_F(LineFileTest, AStillFileIsServedFromItsCopyUntilItChanges) {
  Put("names", "one\r\ntwo\r\n");
  struct timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("names").c_str(), old, 0), 0);
  // Its change time cannot be set back: wait until it is old enough.
  sleep(static_cast<unsigned>(kFileTimeResolution / 1000000000 + 1));
  LineFile file;
  Text line;
  OpenForRereading(file, Path("names"));
  std::uint64_t first = FirstLineAndCopy(file, line);
  EXPECT_NE(first, 0u);
  OpenForRereading(file, Path("names"));
  EXPECT_EQ(FirstLineAndCopy(file, line), first);

  // Rewritten in place, the same size, its modification time put back:
  // the change time tells.
  int fd = open(Path("names").c_str(), O_WRONLY);
  ssize_t written = fd < 0 ? -1 : pwrite(fd, "ONE", 3, 0);
  if (fd >= 0) close(fd);
  ASSERT_EQ(written, 3);
  ASSERT_EQ(utimensat(AT_FDCWD, Path("names").c_str(), old, 0), 0);
  OpenForRereading(file, Path("names"));
  EXPECT_EQ(FirstLineAndCopy(file, line), 0u);
  EXPECT_EQ(line, "ONE");

  // Checked at the first fetch, not at the open.
  OpenForRereading(file, Path("names"));
  Put("names", "uno\r\n");
  ReadLine(file, line);
  EXPECT_EQ(line, "uno");

  // Removed: the reopen fails even though the bytes are still in memory.
  ASSERT_EQ(unlink(Path("names").c_str()), 0);
  OpenForRereading(file, Path("names"));
  EXPECT_EQ(TakeFailureCode(), 2);
  EXPECT_EQ(file.state, LineFileState::kClosed);
  EXPECT_EQ(TakeFailureCode(), 0);
}

// A named pipe fed by a child process with `size` bytes of `pattern`.
pid_t FeedPipe(const std::string& path, const std::string& pattern,
               std::size_t size) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_IGN);
    int fd = open(path.c_str(), O_WRONLY);
    for (std::size_t sent = 0; fd >= 0 && sent < size;) {
      std::size_t part = std::min(pattern.size(), size - sent);
      if (write(fd, pattern.data(), part) <= 0) break;
      sent += part;
    }
    _exit(0);
  }
  return child;
}

TEST_F(LineFileTest, APipeIsReadWholeOnceAndServedAtEveryOpen) {
  pid_t child = FeedPipe(Path("pipe"), "one\r\ntwo\r\n", 10);
  LineFile file;
  Text line;
  OpenForRereading(file, Path("pipe"));
  ASSERT_EQ(TakeFailureCode(), 0);
  waitpid(child, nullptr, 0);
  ASSERT_EQ(unlink(Path("pipe").c_str()), 0);  // never opened again
  for (int open = 0; open < 3; ++open) {
    ReadLine(file, line);
    EXPECT_EQ(line, "one");
    EXPECT_NE(TrustedCopy(file), nullptr);
    OpenForRereading(file, Path("pipe"));
    EXPECT_EQ(TakeFailureCode(), 0);
  }
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);

  // One larger than kept content may be cannot be opened.
  child = FeedPipe(Path("big"), std::string(4096, 'x'),
                   kKeptContentLimit + 1);
  LineFile big;
  OpenForRereading(big, Path("big"));
  EXPECT_EQ(TakeFailureCode(), 8);
  EXPECT_EQ(big.state, LineFileState::kClosed);
  waitpid(child, nullptr, 0);
}

TEST_F(LineFileTest, WritesWholeBlocksUntilClosed) {
  LineFile file;
  OpenForWriting(file, Path("out"));
  WriteText(file, std::string(298, 'a'));
  WriteLine(file, "");
  EXPECT_EQ(Get("out"), std::string(256, 'a'));
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);
  EXPECT_EQ(Get("out"), std::string(298, 'a') + "\r\n");
  // An empty line is just CR LF; NUL bytes pass unchanged.
  OpenForWriting(file, Path("out"));
  WriteLine(file);
  WriteLine(file, std::string("\0\xE6", 2));
  CloseFile(file);
  EXPECT_EQ(Get("out"), std::string("\r\n\0\xE6\r\n", 6));
}

TEST_F(LineFileTest, OperationsOnTheWrongStateRecordTheirCodes) {
  LineFile file;
  WriteText(file, "x");
  EXPECT_EQ(TakeFailureCode(), 105);
  WriteText(file, "x");
  WriteLine(file, "y");
  EXPECT_EQ(TakeFailureCode(), 103);
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 103);
  Text line = "old";
  ReadLine(file, line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(TakeFailureCode(), 104);
  EXPECT_TRUE(AtEndOfFile(file));
  EXPECT_EQ(TakeFailureCode(), 104);
}

TEST_F(LineFileTest, FailedOpensGiveWindowsCodes) {
  mkdir(Path("dir").c_str(), 0755);
  Put("file", "x");
  const struct Case {
    std::string name;
    bool forWriting;
    int code;
  } cases[] = {
      {Path("missing"), false, 2},
      {Path("nodir/file"), false, 3},
      {Path("nodir/file"), true, 3},
      {Path("file/below"), false, 3},
      {Path("dir"), false, 5},
      {Path("dir"), true, 5},
      {"", false, 2},
      {"", true, 2},
      {Path(std::string(260, 'n')), true, 3},
  };
  for (const Case& c : cases) {
    LineFile file;
    if (c.forWriting)
      OpenForWriting(file, c.name);
    else
      OpenForReading(file, c.name);
    EXPECT_EQ(TakeFailureCode(), c.code) << c.name;
    EXPECT_EQ(file.state, LineFileState::kClosed);
    EXPECT_EQ(file.name, c.name);
  }
}

TEST_F(LineFileTest, AFileHeldForWritingCannotBeOpenedAgain) {
  Put("data", "keep\r\n");
  LineFile writer, reader, other;
  OpenForWriting(writer, Path("out"));
  OpenForReading(reader, dir_ + "/./out");  // another name, the same file
  EXPECT_EQ(TakeFailureCode(), 32);
  OpenForWriting(other, Path("out"));
  EXPECT_EQ(TakeFailureCode(), 32);

  OpenForReading(reader, Path("data"));
  OpenForReading(other, Path("data"));  // two readers may share
  EXPECT_EQ(TakeFailureCode(), 0);
  LineFile third;
  OpenForWriting(third, Path("data"));
  EXPECT_EQ(TakeFailureCode(), 32);
  EXPECT_EQ(Get("data"), "keep\r\n");  // refused before emptying
  CloseFile(writer);
  CloseFile(reader);
  CloseFile(other);
  EXPECT_EQ(TakeFailureCode(), 0);
}

TEST_F(LineFileTest, AFullDeviceFailsAtTheLineEnd) {
  LineFile file;
  OpenForWriting(file, "/dev/full");
  ASSERT_EQ(TakeFailureCode(), 0);
  EXPECT_TRUE(file.writing.passOnAtLineEnd);
  WriteText(file, "x");
  EXPECT_EQ(TakeFailureCode(), 0);
  WriteLine(file, "y");
  EXPECT_EQ(TakeFailureCode(), 112);
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);
}

TEST_F(LineFileTest, RenameNeverReplacesAFile) {
  Put("old", "1");
  Put("taken", "2");
  RenameFile(Path("old"), Path("taken"));
  EXPECT_EQ(TakeFailureCode(), 183);
  EXPECT_EQ(Get("taken"), "2");
  RenameFile(Path("missing"), Path("new"));
  EXPECT_EQ(TakeFailureCode(), 2);
  RenameFile(Path("old"), Path("new"));
  EXPECT_EQ(TakeFailureCode(), 0);
  EXPECT_EQ(Get("new"), "1");
}

}  // namespace

}  // namespace konvtal
