#include "names/name_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/failure_codes.h"
#include "platform/files.h"
#include "text/line_end_cases.h"
#include "text/line_reading.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"
#include "unit/temporary_folder.h"

namespace konvtal {

namespace {

// The first line of the file open in `file`, and the copy serving it;
// `kept`: the file's bytes are read whole into a copy, as they are where
// copies are kept (CopiesKeptHere), and served from it.
std::uint64_t FirstLineAndCopy(NameFile& file, Text& line, bool kept) {
  ReadLine(file, line);
  std::string_view content;
  EXPECT_EQ(WholeInMemory(file, content), kept);
  const KeptCopy* copy = TrustedCopy(file);
  return copy ? copy->id : 0;
}

class RereadingTest : public ScratchFolderTest {
 protected:
  // Opens the name file "names", lines "one" and "two", modified at
  // `modified`, once it is still: its first copy is trusted.
  std::uint64_t OpenStillNames(const struct timespec& modified,
                               NameFile& file, Text& line) {
    Put("names", "one\r\ntwo\r\n");
    struct timespec times[2] = {modified, modified};
    EXPECT_EQ(utimensat(AT_FDCWD, Path("names").c_str(), times, 0), 0);
    // Its change time cannot be set back: wait until it is old enough.
    WaitUntilStill("names");
    OpenForRereading(file, Path("names"));
    std::uint64_t first = FirstLineAndCopy(file, line, true);
    EXPECT_NE(first, 0u);
    return first;
  }
};

// The file stays held for reading from one open to the next, and the hold
// follows the name to a file that replaced it; CloseFile lets it go.
TEST_F(RereadingTest, HoldsTheFileItsNameLeadsToFromOpenToOpen) {
  Put("names", "K en\r\n");
  Put("replacement", "K to\r\n");
  NameFile file;
  OpenForRereading(file, Path("names"));
  OpenForRereading(file, Path("names"));
  OpenForRereading(file, Path("names"));
  os::FileHandle writer = os::kNoFile;
  EXPECT_EQ(os::CreateForWriting(Path("names"), os::CreateMode::kKeep, writer),
            kSharingViolation);

  ASSERT_EQ(link(Path("names").c_str(), Path("earlier").c_str()), 0);
  ASSERT_EQ(rename(Path("replacement").c_str(), Path("names").c_str()), 0);
  OpenForRereading(file, Path("names"));
  OpenForRereading(file, Path("names"));
  EXPECT_EQ(os::CreateForWriting(Path("names"), os::CreateMode::kKeep, writer),
            kSharingViolation);
  ASSERT_EQ(os::CreateForWriting(Path("earlier"), os::CreateMode::kKeep,
                                 writer),
            0);
  os::Close(writer);

  CloseFile(file);
  ASSERT_EQ(os::CreateForWriting(Path("names"), os::CreateMode::kKeep, writer),
            0);
  os::Close(writer);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

// Where no copy is kept, every open reads the file itself.
TEST_F(RereadingTest, AFileChangedLatelyIsReadAnewAtEveryOpen) {
  const bool kept = CopiesKeptHere();
  Put("names", "one\r\ntwo\r\n");
  NameFile file;
  Text line;
  OpenForRereading(file, Path("names"));
  // Too recent to trust while its change lies within its times' window (a
  // few milliseconds where the times are fine, 2 s where they are coarse):
  // still within it after the read, it was within it at the read; a slow
  // machine may have passed it.
  std::uint64_t id = FirstLineAndCopy(file, line, kept);
  bool recent = UntilStill(Path("names")) > 0;
  if (recent) {
    EXPECT_EQ(id, 0u);
  }
  EXPECT_EQ(line, "one");
  std::uint64_t first = file.kept.copy.id;
  Put("names", "ONE\r\ntwo\r\n");  // the same size, within the same moment
  OpenForRereading(file, Path("names"));
  id = FirstLineAndCopy(file, line, kept);
  recent = UntilStill(Path("names")) > 0;
  if (recent) {
    EXPECT_EQ(id, 0u);
  }
  EXPECT_EQ(line, "ONE");
  if (kept) {
    EXPECT_NE(file.kept.copy.id, first);
  } else {
    EXPECT_EQ(file.kept.copy.holds, CopyHolds::kNothing);
  }
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

TEST_F(RereadingTest, AStillFileIsServedFromItsCopyUntilItChanges) {
  if (!CopiesKeptHere()) GTEST_SKIP() << kNoCopyKept;
  const struct timespec old = {1000, 0};
  NameFile file;
  Text line;
  std::uint64_t first = OpenStillNames(old, file, line);
  OpenForRereading(file, Path("names"));
  EXPECT_EQ(FirstLineAndCopy(file, line, true), first);

  // Rewritten in place, the same size, its modification time put back:
  // the change time tells.
  int fd = open(Path("names").c_str(), O_WRONLY);
  ssize_t written = fd < 0 ? -1 : pwrite(fd, "ONE", 3, 0);
  if (fd >= 0) close(fd);
  ASSERT_EQ(written, 3);
  struct timespec times[2] = {old, old};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("names").c_str(), times, 0), 0);
  OpenForRereading(file, Path("names"));
  EXPECT_EQ(FirstLineAndCopy(file, line, true), 0u);
  EXPECT_EQ(line, "ONE");

  // Checked at the first fetch, not at the open.
  OpenForRereading(file, Path("names"));
  Put("names", "uno\r\n");
  ReadLine(file, line);
  EXPECT_EQ(line, "uno");

  // Removed: the reopen fails even though the bytes are still in memory.
  ASSERT_EQ(unlink(Path("names").c_str()), 0);
  OpenForRereading(file, Path("names"));
  EXPECT_EQ(TakeFailureCode(), kFileNotFound);
  EXPECT_EQ(file.reading.open, false);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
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

// A modification time ahead of the clock leaves the copy trusted; while it
// serves, every reopen that finds the name as it was serves it again, and
// one that finds the name changed opens it and meets what it holds now.
TEST_F(RereadingTest, AReopenSeesWhatTheNameLeadsToNow) {
  if (!CopiesKeptHere()) GTEST_SKIP() << kNoCopyKept;
  const struct timespec ahead = {time(nullptr) + 3600, 0};
  NameFile file;
  Text line;
  std::uint64_t first = OpenStillNames(ahead, file, line);
  for (int i = 0; i < 3; ++i) {
    OpenForRereading(file, Path("names"));
    EXPECT_EQ(FirstLineAndCopy(file, line, true), first);
    EXPECT_EQ(line, "one");
  }

  // Its mode changed: read anew, the same lines.
  ASSERT_EQ(chmod(Path("names").c_str(), 0444), 0);
  OpenForRereading(file, Path("names"));
  EXPECT_NE(FirstLineAndCopy(file, line, true), first);
  EXPECT_EQ(line, "one");

  // Another file under the name, and then a folder.
  Put("other", "uno\r\n");
  ASSERT_EQ(rename(Path("other").c_str(), Path("names").c_str()), 0);
  OpenForRereading(file, Path("names"));
  ReadLine(file, line);
  EXPECT_EQ(line, "uno");
  ASSERT_EQ(unlink(Path("names").c_str()), 0);
  ASSERT_EQ(mkdir(Path("names").c_str(), 0755), 0);
  OpenForRereading(file, Path("names"));
  EXPECT_EQ(TakeFailureCode(), kAccessDenied);
  EXPECT_EQ(file.reading.open, false);
}

TEST_F(RereadingTest, APipeIsReadWholeOnceAndServedAtEveryOpen) {
  pid_t child = FeedPipe(Path("pipe"), "one\r\ntwo\r\n", 10);
  NameFile file;
  Text line;
  OpenForRereading(file, Path("pipe"));
  ASSERT_EQ(TakeFailureCode(), kSucceeded);
  waitpid(child, nullptr, 0);
  ASSERT_EQ(unlink(Path("pipe").c_str()), 0);  // never opened again
  for (int open = 0; open < 3; ++open) {
    ReadLine(file, line);
    EXPECT_EQ(line, "one");
    EXPECT_NE(TrustedCopy(file), nullptr);
    OpenForRereading(file, Path("pipe"));
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
  }
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

// Every line of the name file open in `file`, read from this open's start.
std::vector<std::string> ReadAll(NameFile& file) {
  std::vector<std::string> lines;
  Text line;
  while (!AtEndOfFile(file)) {
    ReadLine(file, line);
    lines.emplace_back(line);
  }
  return lines;
}

// A name file read again and again gives the lines of the table however it
// is served: its whole copy at every open (the file itself where no copy
// is kept), and the copy of a pipe.
TEST_F(RereadingTest, TheLinesOfANameFileHoweverItIsServed) {
  const bool copiesKept = CopiesKeptHere();
  int n = 0;
  for (const LineEndCase& c : kLineEndCases) {
    SCOPED_TRACE(c.bytes);
    const std::string name = "names" + std::to_string(n);
    const std::string pipe = "pipe" + std::to_string(n++);
    Put(name, c.bytes);
    NameFile file;
    for (int open = 0; open < 2; ++open) {
      OpenForRereading(file, Path(name));
      EXPECT_EQ(ReadAll(file), c.NameLines());
      std::string_view whole;
      EXPECT_EQ(WholeInMemory(file, whole), copiesKept);
    }
    CloseFile(file);
    pid_t child = FeedPipe(Path(pipe), c.bytes, c.bytes.size());
    NameFile fed;
    OpenForRereading(fed, Path(pipe));
    waitpid(child, nullptr, 0);
    for (int open = 0; open < 2; ++open) {
      EXPECT_EQ(ReadAll(fed), c.NameLines());
      OpenForRereading(fed, Path(pipe));
    }
    CloseFile(fed);
    // Past what may be kept in memory: from a temporary file.
    const std::string large = "large" + std::to_string(n);
    child = FeedPipe(Path(large), c.bytes, c.bytes.size());
    NameFile kept;
    kept.kept.limits.keptContent = 0;
    OpenForRereading(kept, Path(large));
    waitpid(child, nullptr, 0);
    for (int open = 0; open < 2; ++open) {
      EXPECT_EQ(ReadAll(kept), c.NameLines());
      std::string_view whole;
      EXPECT_EQ(WholeInMemory(kept, whole), c.bytes.empty());
      OpenForRereading(kept, Path(large));
    }
    CloseFile(kept);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
  }
}

// A name file of keyed lines after a byte-order mark, of `size` bytes or a
// few more.
std::string KeyedNames(std::size_t size) {
  std::string bytes = "\xEF\xBB\xBF";
  for (int i = 0; bytes.size() < size; ++i)
    bytes += "K" + std::to_string(i) + " navn" + std::to_string(i) + "\r\n";
  return bytes;
}

// Where a pipe's bytes are kept, by what they may take in memory and by
// what the temporary folder takes.
struct PipeKeeping {
  const char* title;
  std::size_t keptContent;
  std::size_t size;
  const char* tmpfs;   // the size of a tmpfs as TMPDIR, or none
  bool tmpExists;      // TMPDIR is an existing folder
  bool inTemporary;    // served from a temporary file, not from memory
};

// Past what may be kept in memory, a pipe's bytes go to an unnamed file in
// TMPDIR, which serves every later open at offsets, as a regular file too
// large to keep is served, without asking the system for the pipe again;
// where that file cannot be made or written, the bytes stay in memory,
// past that limit.  Every open gives the lines the same file on disk gives,
// and nothing is left in TMPDIR.
TEST_F(RereadingTest, APipePastKeptContentIsKeptInATemporaryFile) {
  const PipeKeeping cases[] = {
      {"fits in memory", 1 << 20, 300 << 10, nullptr, true, false},
      {"past kept content", 1000, 300 << 10, nullptr, true, true},
      {"no temporary folder", 1000, 300 << 10, nullptr, false, false},
      // The bytes that fill the tmpfs are more than it holds from the first.
      {"a temporary folder full at once", 16 << 10, 300 << 10, "8k", true,
       false},
      // A block or two fit: what was written goes back to memory.
      {"a temporary folder full later", 1000, 1 << 20, "128k", true, false},
  };
  int n = 0;
  for (const PipeKeeping& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string suffix = std::to_string(n++);
    const std::string bytes = KeyedNames(c.size);
    Put("names" + suffix, bytes);
    NameFile onDisk;
    OpenForRereading(onDisk, Path("names" + suffix));
    const std::vector<std::string> expected = ReadAll(onDisk);
    CloseFile(onDisk);

    const std::string tmp = Path("tmp" + suffix);
    std::unique_ptr<TinyTmpfs> tiny;
    if (c.tmpfs != nullptr) {
      tiny = std::make_unique<TinyTmpfs>(tmp, c.tmpfs);
      if (!tiny->mounted) GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
    } else if (c.tmpExists) {
      ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    }
    TemporaryFolderIs temporaryFolder(tmp);

    const std::string pipe = Path("pipe" + suffix);
    pid_t child = FeedPipe(pipe, bytes, bytes.size());
    NameFile file;
    file.kept.limits.keptContent = c.keptContent;
    OpenForRereading(file, pipe);
    ASSERT_EQ(TakeFailureCode(), kSucceeded);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(unlink(pipe.c_str()), 0);  // never opened again
    ASSERT_NE(TrustedCopy(file), nullptr);
    const std::uint64_t id = TrustedCopy(file)->id;
    for (int open = 0; open < 3; ++open) {
      EXPECT_EQ(ReadAll(file), expected);
      std::string_view whole;
      EXPECT_EQ(WholeInMemory(file, whole), !c.inTemporary);
      ASSERT_NE(TrustedCopy(file), nullptr);
      EXPECT_EQ(TrustedCopy(file)->id, id);
      OpenForRereading(file, pipe);
      ASSERT_EQ(TakeFailureCode(), kSucceeded);
    }
    os::FileHandle temporary = file.kept.copy.temporary;
    EXPECT_EQ(temporary != os::kNoFile, c.inTemporary);
    if (c.inTemporary) {
      // Read at offsets like a regular file, from the pipe's first byte.
      EXPECT_EQ(file.kept.copy.holds, CopyHolds::kTemporaryFile);
      char first[3] = {};
      std::size_t got = 0;
      EXPECT_EQ(os::ReadAt(temporary, 0, first, 3, got), 0);
      EXPECT_EQ(std::string(first, got), bytes.substr(0, 3));
    }
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    if (c.inTemporary) {
      EXPECT_EQ(fcntl(static_cast<int>(temporary), F_GETFD), -1);
    }
    if (c.tmpExists) {
      EXPECT_EQ(NamesIn(tmp), 0);
    }
  }
}

// When a copy and an index over it would not fit together, the copy's
// bytes can go: a regular file's copy keeps its identity and reading goes
// on at offsets in the file, a pipe's bytes move to a temporary file and
// reading goes on there, each where it stood; where no such file can be
// made a pipe's bytes stay, and so does reading.
TEST_F(RereadingTest, ACopysBytesGoAndReadingGoesOnWhereItStood) {
  const std::string bytes = "\xEF\xBB\xBFK1 a\r\nK2 b\r\nK3 c";
  const struct Case {
    const char* title;
    bool pipe;
    bool tmpExists;
  } cases[] = {
      {"a pipe, a temporary folder", true, true},
      {"a pipe, no temporary folder", true, false},
      {"a regular file", false, true},
  };
  ASSERT_EQ(mkdir(Path("tmp").c_str(), 0700), 0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    if (!c.pipe && !CopiesKeptHere()) continue;
    const std::string tmp = Path(c.tmpExists ? "tmp" : "missing");
    TemporaryFolderIs temporaryFolder(tmp);
    const std::string base = "names" + std::to_string(n++);
    const std::string name = Path(base);
    pid_t child = -1;
    if (c.pipe)
      child = FeedPipe(name, bytes, bytes.size());
    else
      Put(base, bytes);
    NameFile file;
    file.kept.limits.trustWindow = -std::int64_t{3600} * 1000000000;
    Text line;
    OpenForRereading(file, name);
    if (c.pipe) waitpid(child, nullptr, 0);
    ReadLine(file, line);
    EXPECT_EQ(line, "K1 a");
    ASSERT_NE(TrustedCopy(file), nullptr);
    const std::uint64_t id = TrustedCopy(file)->id;
    EXPECT_EQ(KeepIdentityOnly(file), c.tmpExists);
    ReadLine(file, line);
    EXPECT_EQ(line, "K2 b");
    std::string_view whole;
    EXPECT_EQ(WholeInMemory(file, whole), !c.tmpExists);
    ASSERT_NE(TrustedCopy(file), nullptr);
    EXPECT_EQ(TrustedCopy(file)->id, id);
    for (int open = 0; open < 2; ++open) {
      OpenForRereading(file, name);
      EXPECT_EQ(ReadAll(file),
                (std::vector<std::string>{"K1 a", "K2 b", "K3 c"}));
    }
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    if (c.tmpExists) {
      EXPECT_EQ(NamesIn(tmp), 0);
    }
  }
}

// Too large to keep, a name file is read block by block from the file, and
// its byte-order mark is stepped over there too; a data file keeps it.
TEST_F(RereadingTest, AMarkBeforeALargeNameFileIsNotPartOfItsFirstLine) {
  std::string bytes = "\xEF\xBB\xBF" "K1 a\r\n";
  bytes.resize(CacheLimits().keptContent + 1, 'x');
  Put("names", bytes);
  NameFile file;
  Text line;
  for (int open = 0; open < 2; ++open) {
    OpenForRereading(file, Path("names"));
    ReadLine(file, line);
    EXPECT_EQ(line, "K1 a");
    std::string_view whole;
    EXPECT_FALSE(WholeInMemory(file, whole));
  }
  CloseFile(file);
  LineFile data;
  OpenForReading(data, Path("names"));
  ReadLine(data, line);
  EXPECT_EQ(line, "\xEF\xBB\xBF" "K1 a");
  CloseFile(data);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

// Every data line finds what the name file holds by then, whether a still
// copy served the lines before or the file was read anew, its bytes kept or
// read at offsets (what the lookups found there kept beside the copy):
// appended to between two data lines, rewritten with a SUB inside a line
// (the scan in memory stops there), cut short, and given a key again
// further up.
TEST_F(RereadingTest, EachLookupSeesTheFileAsItIsNow) {
  const struct {
    const char* change;  // what the file holds now, "+" first: appended
    const char* code;
    const char* name;  // null: not found
  } steps[] = {
      {"A1 first\r\n", "A1", "first"},
      {"", "B2", nullptr},
      {"", "B2", nullptr},
      {"+B2 appended\r\n", "B2", "appended"},
      {"", "B2", "appended"},
      {"", "A1", "first"},
      {"A1 x\x1a" "B2 hidden\r\n", "B2", nullptr},
      {"", "A1", "x"},
      {"", "A1", "x"},
      {"A1 y\r\nB2 z\x1a", "B2", "z"},
      {"B2 up\r\nA1 y\r\nB2 z", "B2", "up"},
      {"A1", "A1", nullptr},
      {"", "", "A1"},
  };
  for (int way = 0; way < 4; ++way) {
    const bool still = way % 2 == 1;
    const bool atOffsets = way >= 2;
    if (still && !CopiesKeptHere()) continue;
    SCOPED_TRACE(still ? "a still copy" : "a fresh file");
    SCOPED_TRACE(atOffsets ? "read at offsets" : "kept whole");
    Put("names", "");
    NameFile file;
    if (atOffsets) file.kept.limits.keptContent = 1;
    // A fresh file stays fresh however slowly the steps run: its copy is
    // never trusted, so every lookup meets the file itself.
    if (!still) file.kept.limits.trustWindow = std::int64_t{3600} * 1000000000;
    OpenForRereading(file, Path("names"));
    std::string bytes;
    for (const auto& step : steps) {
      SCOPED_TRACE(step.code);
      std::string change = step.change;
      if (!change.empty()) {
        if (change[0] == '+') {
          bytes += change.substr(1);
        } else {
          bytes = change;
        }
        Put("names", bytes);
        if (still) WaitUntilStill("names");
      }
      std::string_view name;
      bool found = FindName(file, step.code, name);
      EXPECT_EQ(found, step.name != nullptr);
      if (found && step.name != nullptr) {
        EXPECT_EQ(name, step.name);
      }
      ReopenForNextLine(file, Path("names"));
    }
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
  }
}

// Beside a still copy read at offsets, a code looked up again, found or
// not, asks the system nothing: neither the first bytes for the end test
// nor its line.  Once the copy's first lookup has made that end test and
// built the index, a code new to it makes one read, its key and name
// together (more for a name longer than that read), and a code no line
// has, none.  The seed is fixed: no probe meets another key's fingerprint.
TEST_F(RereadingTest, ACodeLookedUpAgainInALargeStillFileReadsNothing) {
  if (!CopiesKeptHere()) GTEST_SKIP() << kNoCopyKept;
  std::string bytes = "! navne\r\n";
  for (int i = 0; i < 2000; ++i)
    bytes += "K" + std::to_string(i) + " n" + std::to_string(i) + "\r\n";
  const std::string longName(6000, 'y');
  bytes += "LONG  " + longName + "! note\r\n";
  Put("names", bytes);
  WaitUntilStill("names");
  NameFile file;
  file.kept.limits.keptContent = 1024;
  file.kept.limits.hashSeed = 7;
  OpenForRereading(file, Path("names"));
  const int kAnyCalls = -1;
  const struct {
    const char* code;
    const char* name;  // null: not found
    int calls;
  } steps[] = {
      {"K5", "n5", kAnyCalls},      {"MISSING", nullptr, 0},
      {"K5", "n5", 0},              {"MISSING", nullptr, 0},
      {"K1999", "n1999", 1},        {"K5", "n5", 0},
      {"LONG", longName.c_str(), 3}, {"K77", "n77", 1},
      {"LONG", longName.c_str(), 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.code);
    std::string_view name;
    std::uint64_t before = os::CallsMade();
    bool found = FindName(file, step.code, name);
    if (step.calls != kAnyCalls) {
      EXPECT_EQ(os::CallsMade() - before, std::uint64_t(step.calls));
    }
    EXPECT_EQ(found, step.name != nullptr);
    if (found && step.name != nullptr) {
      EXPECT_EQ(name, step.name);
    }
    std::string_view whole;
    EXPECT_FALSE(WholeInMemory(file, whole));
    ReopenForNextLine(file, Path("names"));
  }
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

}  // namespace

}  // namespace konvtal
