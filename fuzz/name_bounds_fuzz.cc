// The bounds of the name file's cache (CacheLimits, names/kept_copy.h)
// against adversarial name files that the input makes of pieces: lines
// longer than a build block, with keys longer than may be read, holes (a
// sparse file's zeros), runs of CRs, a key repeated many times, keys that
// cancel word by word in a hash without secrets, and a few keyed lines
// followed by long runs of comments.  The limits come from the input too,
// small enough that small files reach every path.  For each file:
// - the index over the file, and over its bytes in memory, finds for every
//   code what the plain reading finds, or says it does not cover the code
//   (a code longer than the longest key it may read);
// - the memory the cache's allocator held at its peak while an index was
//   built stays within the budget, a build block and a batch, however long
//   the lines are;
// - the slots are no more than the keyed lines met ask for;
// - the file given through a FIFO, with a temporary folder and without,
//   opens exactly when its bytes fit the pipe's bounds, and then gives
//   what the plain reading gives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "names/cache_memory.h"
#include "names/name_file.h"
#include "names/name_index.h"
#include "names/name_line.h"
#include "names/name_lookup.h"
#include "platform/failure_codes.h"
#include "text/line_reading.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

// The most bytes a made file has: enough for lines far longer than the
// blocks the limits allow, few enough to fuzz quickly.
const std::size_t kMostBytes = std::size_t{1} << 20;

// A name file made of pieces, with the places of its holes.
struct MadeFile {
  std::string bytes;  // all of it, the holes' zeros included
  std::vector<std::pair<std::size_t, std::size_t>> holes;  // offset, length
};

// Appends `count` times `piece`, as far as the file may grow.
void Repeat(MadeFile& file, const std::string& piece, std::size_t count) {
  for (std::size_t i = 0; i < count && file.bytes.size() < kMostBytes; ++i)
    file.bytes += piece;
}

// Makes a name file of the input's bytes: each piece a kind and a size,
// with short words taken from the input after them.
MadeFile MakeFile(std::string_view input) {
  MadeFile file;
  std::size_t at = 0;
  auto next = [&]() -> unsigned {
    return at < input.size() ? static_cast<unsigned char>(input[at++]) : 0;
  };
  auto word = [&]() {
    std::size_t length = 1 + next() % 6;
    std::string text;
    for (std::size_t i = 0; i < length && at < input.size(); ++i)
      text += input[at++];
    return text;
  };
  while (at < input.size() && file.bytes.size() < kMostBytes) {
    unsigned kind = next() % 8;
    std::size_t size = 1 + std::size_t{next()} * 97;
    switch (kind) {
      case 0:  // a line as the input gives it
        file.bytes += word() + " " + word() + "\r\n";
        break;
      case 1:  // a long line: a key, then a long name
        file.bytes += word() + " ";
        Repeat(file, "n", size * 8);
        file.bytes += "\r\n";
        break;
      case 2:  // a long key
        Repeat(file, "K", size);
        file.bytes += " " + word() + "\r\n";
        break;
      case 3: {  // a hole, then a line
        std::size_t length = std::min(size * 16, kMostBytes);
        file.holes.emplace_back(file.bytes.size(), length);
        file.bytes.append(length, '\0');
        file.bytes += word() + " hole\r\n";
        break;
      }
      case 4:  // CR padding
        Repeat(file, "\r", size);
        break;
      case 5:  // one key, many times
        Repeat(file, "SAME " + word() + "\r\n", size);
        break;
      case 6: {  // keys whose 16-byte words cancel in a hash without secrets
        for (std::size_t i = 0; i < 1 + size % 64; ++i) {
          std::string key;
          for (int j = 0; j < 3; ++j) {
            std::string block = "ABCDEFGHIJKLMNOP";
            if ((i >> j) & 1) {
              block[7] = static_cast<char>(block[7] ^ 0x80);
              block[15] = static_cast<char>(block[15] ^ 0x80);
              block[12] = static_cast<char>(block[12] ^ 0x04);
            }
            key += block;
          }
          file.bytes += key + "QRSTUVWX v" + std::to_string(i) + "\r\n";
        }
        break;
      }
      case 7:  // a few keys, then a long run of comments
        for (int i = 0; i < 8; ++i)
          file.bytes += "D" + std::to_string(i) + word() + " d\r\n";
        Repeat(file, "! comment\r\n", size);
        break;
    }
  }
  return file;
}

// Writes `file` to the scratch folder as `name`, its holes left unwritten.
void WriteMadeFile(const std::string& name, const MadeFile& file) {
  const std::string path = ScratchPath(name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Require(fd >= 0, "the made file is created");
  std::size_t from = 0;
  auto put = [&](std::size_t to) {
    while (from < to) {
      ssize_t n = pwrite(fd, file.bytes.data() + from, to - from,
                         static_cast<off_t>(from));
      Require(n > 0, "the made file is written");
      from += static_cast<std::size_t>(n);
    }
  };
  for (const auto& hole : file.holes) {
    put(hole.first);
    from = hole.first + hole.second;
  }
  put(file.bytes.size());
  Require(ftruncate(fd, static_cast<off_t>(file.bytes.size())) == 0,
          "the made file has its size");
  close(fd);
}

// What the plain reading finds: the name of the first line of each key.
typedef std::map<std::string, std::string_view, std::less<>> PlainNames;

bool PlainReading(const PlainNames& names, std::string_view code,
                  std::string_view& name) {
  auto found = names.find(code);
  if (found == names.end()) return false;
  name = found->second;
  return true;
}

// The names the plain reading finds in `content`, and the codes to look
// up: its keys, each with a byte less and a byte more, a code no line has
// and the empty code; the number of keyed lines.
std::vector<std::string> CodesOf(std::string_view content, PlainNames& names,
                                 std::size_t& keyedLines) {
  std::vector<std::string> codes = {"", "MISSING"};
  keyedLines = 0;
  std::size_t pos = ByteOrderMarkIn(content);
  std::string_view line;
  while (NextLineIn(content, pos, line)) {
    NameLineParts parts = ParseNameLine(line);
    names.emplace(std::string(parts.key), parts.name);  // the first stays
    if (parts.key.empty()) continue;
    ++keyedLines;
    if (codes.size() > 300) continue;
    std::string key(parts.key);
    codes.push_back(key);
    codes.push_back(key.substr(0, key.size() - 1));
    codes.push_back(key + "x");
  }
  return codes;
}

// Builds an index over `source` within `budget` and checks its bounds and
// its answers for `codes`.
void CheckIndex(const NameSource& source, const PlainNames& plain,
                const std::vector<std::string>& codes, std::size_t keyedLines,
                std::size_t budget, const CacheLimits& limits,
                bool mayGiveUp) {
  const std::size_t heldBefore = CacheMeter::held;
  CacheMeter::peak = heldBefore;
  NameTable index;
  bool built = BuildNameIndex(index, source, budget, limits);
  Require(built || mayGiveUp || budget < (std::size_t{1} << 22),
          "an index within a large budget is built");
  const std::size_t fixed = std::max<std::size_t>(limits.buildBlock, 16) +
                            std::max<std::size_t>(limits.buildBatch, 1) * 32;
  Require(CacheMeter::peak - heldBefore <= budget + fixed,
          "a build holds no more than its budget, a block and a batch");
  if (!built) return;
  std::size_t taken = 0;
  const std::size_t slots = SlotsOf(index, taken);
  const std::size_t first = std::max<std::size_t>(limits.firstKeyed, 1);
  Require(slots <= std::max<std::size_t>(3 * first / 2 + 2,
                                         5 * (taken + limits.buildBatch) + 8),
          "the slots grow from the keyed lines met alone");
  Require(taken <= keyedLines, "no line takes more than one slot");
  for (const std::string& code : codes) {
    std::string_view expected;
    bool inPlain = PlainReading(plain, code, expected);
    if (!CoversCode(index, code)) {
      Require(source.file != os::kNoFile && code.size() > limits.longestKey,
              "an index leaves out only codes longer than the keys it may "
              "read");
      continue;
    }
    Text name;
    Require(LookUpName(index, source, code, name) == inPlain,
            "the index finds a code exactly when the plain reading does");
    Require(!inPlain || name == expected,
            "the index gives the name of the first line with the key");
  }
}

// The made file through a FIFO, with or without a temporary folder.
void CheckPipe(std::string_view content, const PlainNames& plain,
               const std::vector<std::string>& codes,
               const CacheLimits& limits, bool temporaryFolder) {
  const std::string tmp = ScratchPath("tmp");
  rmdir(tmp.c_str());
  if (temporaryFolder) Require(mkdir(tmp.c_str(), 0700) == 0, "tmp is made");
  setenv("TMPDIR", tmp.c_str(), 1);
  std::thread feeder = FeedScratchFifo("pipe", content, true);
  NameFile file;
  file.kept.limits = limits;
  OpenForRereading(file, ScratchPath("pipe"));
  FailureCode code = TakeFailureCode();
  feeder.join();
  // Bytes past keptContent go to the temporary file before memory's bound
  // is looked at.
  const bool fits =
      content.size() <= limits.pipeBytes &&
      (content.size() <= limits.pipeInMemory ||
       (temporaryFolder && limits.keptContent < limits.pipeInMemory));
  if (code == kNotEnoughMemory) {
    Require(!fits, "a pipe within its bounds is kept");
    return;
  }
  Require(code == kSucceeded, "the pipe opens or is too long");
  Require(content.size() <= limits.pipeBytes &&
              (temporaryFolder || content.size() <= limits.pipeInMemory),
          "a pipe past its bounds is not read to its end");
  for (std::size_t i = 0; i < codes.size() && i < 40; ++i) {
    bool atEnd = AtEndOfFile(file);
    Require(TakeFailureCode() == kSucceeded, "the end test of the copy");
    std::string_view expected;
    bool inPlain = PlainReading(plain, codes[i], expected);
    if (atEnd) {
      Require(!inPlain, "a copy at its end has no key");
    } else {
      std::string_view name;
      NameSearch search = LookUpInMemory(file, codes[i], name);
      Require(TakeFailureCode() == kSucceeded, "the copy is read");
      if (search != NameSearch::kNotSearched) {
        Require((search == NameSearch::kFound) == inPlain &&
                    (!inPlain || name == expected),
                "the pipe's copy gives what the plain reading gives");
      }
    }
    OpenForRereading(file, ScratchPath("pipe"));
    Require(TakeFailureCode() == kSucceeded, "the copy serves every open");
  }
  CloseFile(file);
  Require(TakeFailureCode() == kSucceeded, "the copy closes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view input = InputText(data, size);
  if (input.size() < 8) return 0;
  auto byte = [&](std::size_t at) {
    return static_cast<unsigned char>(input[at]);
  };
  CacheLimits limits;
  limits.buildBlock = 16 + byte(0) % 200;
  limits.longestKey = byte(1) % 40;
  limits.firstKeyed = 1 + byte(2) % 20;
  limits.buildBatch = 1 + byte(3) % 8;
  if (byte(4) % 4 == 0) limits.probesPerLine = byte(4) % 3;
  limits.hashSeed = 1 + byte(5);
  limits.keptContent = std::size_t{1} << (6 + byte(6) % 14);
  limits.pipeInMemory = std::uint64_t{1} << (8 + byte(7) % 14);
  limits.pipeBytes = std::uint64_t{1} << (10 + byte(7) / 16);
  limits.trustWindow = -std::int64_t{3600} * 1000000000;
  const std::size_t budget = std::size_t{1} << (4 + byte(6) % 20);
  const bool mayGiveUp = limits.probesPerLine < 3;

  MadeFile made = MakeFile(input.substr(8));
  WriteMadeFile("navne.txt", made);
  std::size_t keyedLines = 0;
  PlainNames plain;
  const std::vector<std::string> codes = CodesOf(made.bytes, plain, keyedLines);
  LineFile opened;
  OpenForReading(opened, ScratchPath("navne.txt"));
  Require(TakeFailureCode() == kSucceeded, "the made file opens");
  NameSource fromFile, inMemory;
  fromFile.file = HandleOf(opened);
  inMemory.content = made.bytes;
  CheckIndex(fromFile, plain, codes, keyedLines, budget, limits,
             mayGiveUp);
  CheckIndex(inMemory, plain, codes, keyedLines, budget, limits,
             mayGiveUp);
  CloseFile(opened);
  Require(TakeFailureCode() == kSucceeded, "the made file closes");
  CheckPipe(made.bytes, plain, codes, limits, byte(7) % 2 == 0);
  return 0;
}

}  // namespace konvtal
