// The index over the copy of a piped name file, which lies in a temporary
// file past what may be kept in memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "names/name_index.h"
#include "names/name_file.h"
#include "names/name_line.h"
#include "names/name_lookup.h"
#include "platform/failure_codes.h"
#include "text/line_reading.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"
#include "unit/temporary_folder.h"

namespace konvtal {

namespace {

class NameIndexPipeTest : public ScratchFolderTest {
 protected:
  // A named pipe that a child process feeds `bytes` once.
  static pid_t FeedPipe(const std::string& path, const std::string& bytes) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    pid_t child = fork();
    if (child == 0) {
      signal(SIGPIPE, SIG_IGN);
      int fd = open(path.c_str(), O_WRONLY);
      for (std::size_t sent = 0; fd >= 0 && sent < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      _exit(0);
    }
    return child;
  }

  // The name the plain reading finds for `code`, line by line from the
  // start of the regular file "names".
  bool ReadLineByLine(const std::string& code, std::string& name) {
    NameFile file;
    OpenForRereading(file, Path("names"));
    Text line;
    bool found = false;
    while (!found && !AtEndOfFile(file)) {
      ReadLine(file, line);
      NameLineParts parts = ParseNameLine(line);
      if (parts.key == code) {
        name = std::string(parts.name);
        found = true;
      }
    }
    CloseFile(file);
    return found;
  }
};

struct PipeIndexCase {
  const char* title;
  std::size_t keptContent;  // beside the bytes of the name file
  bool tmpExists;
  bool inMemory;  // else in the temporary file
};

// Past kept content, or where the copy and its index do not fit together
// in it, the index is built over the temporary file and every lookup reads
// its key there; without a temporary folder the copy stays in memory and
// is indexed there all the same.  Every lookup gives what the plain
// reading gives.
TEST_F(NameIndexPipeTest, APipedNameFileIsIndexedInItsTemporaryFile) {
  std::string bytes = "\xEF\xBB\xBF" "K0 first\r\n! comment\r\n\r\n";
  for (int i = 1; i < 3000; ++i)
    bytes += "K" + std::to_string(i) + " navn" + std::to_string(i) + "\r\n";
  bytes += "K7 later\r\nK3000 last";
  Put("names", bytes);
  const PipeIndexCase cases[] = {
      {"past kept content", 4096, true, false},
      {"copy and index do not fit together", bytes.size() + 64, true, false},
      {"no temporary folder", bytes.size() + 64, false, true},
  };
  const std::vector<std::string> codes = {"K0",  "K7",    "K2999", "K3000",
                                          "K1",  "MISS",  "",      "first",
                                          "K17", "K3001", "!"};
  int n = 0;
  for (const PipeIndexCase& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string tmp = Path("tmp" + std::to_string(n));
    if (c.tmpExists) {
      ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    }
    TemporaryFolderIs temporaryFolder(tmp);
    const std::string pipe = Path("pipe" + std::to_string(n++));
    pid_t child = FeedPipe(pipe, bytes);
    NameFile file;
    file.kept.limits.keptContent = c.keptContent;
    OpenForRereading(file, pipe);
    ASSERT_EQ(TakeFailureCode(), kSucceeded);
    waitpid(child, nullptr, 0);
    for (const std::string& code : codes) {
      SCOPED_TRACE(code);
      ASSERT_FALSE(AtEndOfFile(file));
      std::string expected;
      bool inFile = ReadLineByLine(code, expected);
      std::string_view name;
      EXPECT_EQ(LookUpInMemory(file, code, name),
                inFile ? NameSearch::kFound : NameSearch::kMissing);
      if (inFile) {
        EXPECT_EQ(name, expected);
      }
      std::string_view whole;
      EXPECT_EQ(WholeInMemory(file, whole), c.inMemory);
      EXPECT_TRUE(file.index.table.built);
      ASSERT_NE(TrustedCopy(file), nullptr);
      EXPECT_EQ(file.index.copyId, TrustedCopy(file)->id);
      OpenForRereading(file, pipe);
      ASSERT_EQ(TakeFailureCode(), kSucceeded);
    }
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    if (c.tmpExists) {
      EXPECT_EQ(NamesIn(tmp), 0);
    }
  }
}

// A pipe that gives more than a pipe's copy may hold counts as a name file
// that cannot be read: its open fails with 8 and nothing of it is left,
// whether its bytes went to a temporary file or stayed in memory, and
// however far it would go on (the feeder's bytes beyond are not read).
TEST_F(NameIndexPipeTest, APipeThatGivesMoreThanItsBoundCannotBeRead) {
  std::string bytes;
  for (int i = 0; i < 2000; ++i)
    bytes += "K" + std::to_string(i) + " navn" + std::to_string(i) + "\r\n";
  const struct {
    const char* title;
    std::uint64_t pipeInMemory;
    std::uint64_t pipeBytes;
    bool tmpExists;
    bool opens;
  } cases[] = {
      {"in the temporary file, past all a pipe may give", 1 << 30,
       bytes.size() - 1, true, false},
      {"in memory, past what memory may hold", bytes.size() - 1, 1 << 30,
       false, false},
      {"in memory, the whole pipe", bytes.size(), bytes.size(), false, true},
      {"in the temporary file, the whole pipe", 4096, bytes.size(), true,
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string tmp = Path("bound" + std::to_string(n));
    if (c.tmpExists) {
      ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    }
    TemporaryFolderIs temporaryFolder(tmp);
    const std::string pipe = Path("boundpipe" + std::to_string(n++));
    pid_t child = FeedPipe(pipe, bytes);
    NameFile file;
    file.kept.limits.keptContent = 4096;
    file.kept.limits.pipeInMemory = c.pipeInMemory;
    file.kept.limits.pipeBytes = c.pipeBytes;
    OpenForRereading(file, pipe);
    EXPECT_EQ(TakeFailureCode(), c.opens ? kSucceeded : kNotEnoughMemory);
    if (c.opens) {
      std::string_view name;
      ASSERT_FALSE(AtEndOfFile(file));
      EXPECT_EQ(LookUpInMemory(file, "K1999", name), NameSearch::kFound);
      EXPECT_EQ(name, "navn1999");
      CloseFile(file);
      EXPECT_EQ(TakeFailureCode(), kSucceeded);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (c.tmpExists) {
      EXPECT_EQ(NamesIn(tmp), 0);
    }
  }
}

}  // namespace

}  // namespace konvtal
