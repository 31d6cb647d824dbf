// floor: the system calls konvtal cannot avoid, and nothing else.
//
//   floor OUTPUTFIL INPUTDATA INPUTNAVN [OUTPUT_BYTES[+LOG_BYTES]
//         [NAME_BLOCK|stat [once]]]
//
// Reads the data file in large blocks and finds its line ends (CR or
// CR LF; a lone LF is data; byte 26 ends it).  For every data line it opens
// the name file, reads its first block (NAME_BLOCK bytes, 128 unless told),
// and closes it again, as konvtal must reopen the name file after every
// data line.  It writes OUTPUT_BYTES bytes (the size of the data file
// unless told; the benchmark passes the size of konvtal's output) to
// OUTPUTFIL in 128-byte write() calls, the line's worth after every line,
// the rest at the end.  With +LOG_BYTES it also writes that many bytes to
// OUTPUTFIL.log in 128-byte write() calls, as konvtal writes its error
// log: after every line as much as keeps the log's share of its bytes
// even with the output's.  It looks nothing up and converts nothing: its
// time is the lower limit of a program that keeps konvtal's I/O pattern.
// With "once" it first reads the whole name file in large blocks and finds
// its line ends, the least any lookup over the whole file needs.  With
// "stat" in place of NAME_BLOCK it is the floor "specified I/O": for every
// data line it asks the system once about the name file by its name (one
// stat) instead of opening it, the least that tells whether the name still
// leads to the file last read, so that no program that keeps konvtal's
// rules can be faster.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::size_t kDataBlock = 64 * 1024;
const std::size_t kWriteBlock = 128;

[[noreturn]] void Fail(const char* what, const char* name) {
  std::fprintf(stderr, "floor: %s %s: %s\n", what, name, std::strerror(errno));
  std::exit(1);
}

struct Output {
  int fd = -1;
  const char* name = "";
  char block[kWriteBlock];
  std::size_t count = 0;
  unsigned long long total = 0;  // bytes to be written in all
  unsigned long long left = 0;   // bytes still to be written

  void Flush() {
    if (count == 0) return;
    const char* p = block;
    std::size_t n = count;
    while (n > 0) {
      ssize_t done = write(fd, p, n);
      if (done < 0) {
        if (errno == EINTR) continue;
        Fail("cannot write", name);
      }
      p += done;
      n -= static_cast<std::size_t>(done);
    }
    count = 0;
  }

  void Put(const char* bytes, std::size_t n) {
    if (n > left) n = static_cast<std::size_t>(left);
    left -= n;
    while (n > 0) {
      std::size_t part = kWriteBlock - count;
      if (part > n) part = n;
      std::memcpy(block + count, bytes, part);
      count += part;
      bytes += part;
      n -= part;
      if (count == kWriteBlock) Flush();
    }
  }

  // `n` bytes of blanks.
  void PutBlanks(unsigned long long n) {
    char filler[kWriteBlock];
    std::memset(filler, ' ', sizeof filler);
    while (n > 0) {
      std::size_t part = n < kWriteBlock ? static_cast<std::size_t>(n)
                                         : kWriteBlock;
      Put(filler, part);
      n -= part;
    }
  }

  // Blanks until this output has written the share of its bytes that
  // `other` has written of its own.
  void KeepShareOf(const Output& other) {
    if (total == 0 || other.total == 0) return;
    unsigned long long due = static_cast<unsigned long long>(
        static_cast<long double>(total) *
        static_cast<long double>(other.total - other.left) /
        static_cast<long double>(other.total));
    unsigned long long written = total - left;
    if (due > written) PutBlanks(due - written);
  }

  void Open(const char* outName) {
    name = outName;
    fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) Fail("cannot create", name);
  }

  // The rest of the bytes, whatever they are, and the close.
  void Finish() {
    PutBlanks(left);
    Flush();
    if (close(fd) != 0) Fail("cannot close", name);
  }
};

// Reads the whole name file once and counts its CRs.
std::size_t ReadNameFileOnce(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", name);
  std::vector<char> block(kDataBlock);
  std::size_t lineEnds = 0;
  for (;;) {
    ssize_t got = read(fd, block.data(), block.size());
    if (got < 0) Fail("cannot read", name);
    if (got == 0) break;
    const char* p = block.data();
    const char* end = p + got;
    while ((p = static_cast<const char*>(
                std::memchr(p, '\r', static_cast<std::size_t>(end - p))))) {
      ++lineEnds;
      ++p;
    }
  }
  close(fd);
  return lineEnds;
}

void TouchNameFile(const char* name, std::vector<char>& block) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", name);
  if (read(fd, block.data(), block.size()) < 0) Fail("cannot read", name);
  close(fd);
}

void LookAtPathFile(const char* name) {
  struct stat info;
  if (stat(name, &info) != 0) Fail("cannot look at", name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: floor OUTPUTFIL INPUTDATA INPUTNAVN "
                 "[OUTPUT_BYTES[+LOG_BYTES] [NAME_BLOCK|stat [once]]]\n");
    return 2;
  }
  const char* outName = argv[1];
  const char* dataName = argv[2];
  const char* nameName = argv[3];

  int data = open(dataName, O_RDONLY | O_CLOEXEC);
  if (data < 0) Fail("cannot open", dataName);
  Output out;
  out.Open(outName);
  Output log;  // the error log's bytes, when told
  std::string logName = std::string(outName) + ".log";
  if (argc > 4) {
    char* rest = nullptr;
    out.total = std::strtoull(argv[4], &rest, 10);
    if (*rest == '+') {
      log.total = std::strtoull(rest + 1, nullptr, 10);
      log.left = log.total;
      log.Open(logName.c_str());
    }
  } else {
    off_t size = lseek(data, 0, SEEK_END);
    if (size < 0 || lseek(data, 0, SEEK_SET) < 0) Fail("cannot seek", dataName);
    out.total = static_cast<unsigned long long>(size);
  }
  out.left = out.total;
  const bool lookOnly = argc > 5 && std::strcmp(argv[5], "stat") == 0;
  std::size_t nameBlock =
      argc > 5 && !lookOnly ? std::strtoul(argv[5], nullptr, 10) : 128;
  if (nameBlock == 0) nameBlock = 1;
  std::vector<char> nameBuffer(nameBlock);
  if (argc > 6 && std::strcmp(argv[6], "once") == 0 &&
      ReadNameFileOnce(nameName) == static_cast<std::size_t>(-1))
    return 3;  // never: keeps the count from being optimised away

  std::vector<char> buffer(kDataBlock);
  bool lineOpen = false;       // a line has started and not yet ended
  bool afterCR = false;        // the last byte seen was a line-ending CR
  bool ended = false;          // byte 26 was met
  while (!ended) {
    ssize_t got = read(data, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", dataName);
    }
    if (got == 0) break;
    const char* p = buffer.data();
    const char* end = p + got;
    if (afterCR && *p == '\n') ++p;  // the LF of a CR LF split by the block
    afterCR = false;
    while (p < end) {
      std::size_t left = static_cast<std::size_t>(end - p);
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', left));
      std::size_t span = cr ? static_cast<std::size_t>(cr - p) : left;
      const char* sub = static_cast<const char*>(std::memchr(p, 26, span));
      if (sub) {
        out.Put(p, static_cast<std::size_t>(sub - p));
        lineOpen = lineOpen || sub > p;
        ended = true;
        break;
      }
      out.Put(p, span);
      if (!cr) {
        lineOpen = lineOpen || span > 0;
        break;
      }
      // A line ends: its output line end, then the reopening of the names.
      out.Put("\r\n", 2);
      log.KeepShareOf(out);
      if (lookOnly)
        LookAtPathFile(nameName);
      else
        TouchNameFile(nameName, nameBuffer);
      lineOpen = false;
      p = cr + 1;
      if (p == end) {
        afterCR = true;
      } else if (*p == '\n') {
        ++p;
      }
    }
  }
  if (lineOpen) {  // a last line without a line end
    out.Put("\r\n", 2);
    TouchNameFile(nameName, nameBuffer);
  }
  close(data);
  out.Finish();
  if (log.fd >= 0) log.Finish();
  return 0;
}
