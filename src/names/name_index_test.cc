#include "names/name_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "names/name_file.h"
#include "names/name_line.h"
#include "names/name_lookup.h"
#include "platform/failure_codes.h"
#include "text/line_end_cases.h"
#include "text/line_reading.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"
#include "unit/exact_bytes.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

// The one pass that cuts a line and finds its key gives what the line rule
// and the name-line rule give, whatever ends the line and wherever.
TEST(CutKeyedLine, GivesTheLineRulesCutAndTheNameLineRulesKey) {
  const std::string lines[] = {"ABC1 abc_navn",
                               "  ABC1    abc  ",
                               "ABC1 navn ! kommentar",
                               "ABC1 na!vn",
                               "! kun kommentar",
                               "!ABC1 x",
                               "",
                               "     ",
                               "ord",
                               "ABC1 ",
                               "ABC1\tnavn",
                               "ABC1\tnavn mere",
                               "\t ABC1 \t navn",
                               "A\nB C",
                               "\n\nK v",
                               "K!x y",
                               " !",
                               std::string("K\0 v", 4),
                               "\xEF\xBB\xBFK v",
                               "\x80\xFF v"};
  const std::string ends[] = {"",     "\r",       "\r\n", "\rK2 v",  "\r\nK2 v",
                              "\x1A", "\x1AK2 v", "\n",   "\n\rK2 v"};
  for (const std::string& line : lines) {
    for (const std::string& end : ends) {
      for (const std::string& bytes : {line + end, end + line}) {
        SCOPED_TRACE(bytes);
        KeyedLine keyed = CutKeyedLine(bytes.data(), bytes.size());
        LineCut cut = CutLine(bytes.data(), bytes.size());
        EXPECT_EQ(keyed.cut.span, cut.span);
        EXPECT_EQ(keyed.cut.stop, cut.stop);
        NameLineParts parts =
            ParseNameLine(std::string_view(bytes).substr(0, cut.span));
        EXPECT_EQ(keyed.key, parts.key);
      }
    }
  }
}

// The cut is found eight bytes at a time: the key's end and the line's end
// at every place of the first three words, and each way a line ends there,
// the last two with the bytes (a CR LF across two words among them).
TEST(CutKeyedLine, CutsAtEveryPlaceOfAWord) {
  struct End {
    std::string bytes;
    LineStop stop;
  };
  const End ends[] = {{"\r\nK2 v", LineStop::kCrLf},
                      {"\rK2 v", LineStop::kCr},
                      {"\x1AK2 v", LineStop::kSub},
                      {"\r", LineStop::kCrAtBytesEnd},
                      {"", LineStop::kBytesEnd}};
  // Lead, a key or none, and the rest of the line up to its end.
  struct Shape {
    std::string lead;
    bool keyed;
  };
  const Shape shapes[] = {{"", true}, {" \t", true}, {"", false}};
  for (const Shape& shape : shapes) {
    for (std::size_t keyLength = 1; keyLength <= 17; ++keyLength) {
      for (std::size_t restLength = 0; restLength <= 17; ++restLength) {
        for (const End& end : ends) {
          // Key bytes that a scan must pass: a tab, an LF, NUL, and the
          // bytes 128 above a blank, a "!", a CR and a SUB.
          std::string key;
          const char kinds[] = {'A',    '\t',   '\n',   '\0', '\xA0',
                                '\xA1', '\x8D', '\x9A', '7'};
          for (std::size_t i = 0; i < keyLength; ++i)
            key += i == 0 ? 'K' : kinds[(i * 5 + keyLength) % 9];
          // The rest: the blank that ends the key and a name, or no blank
          // (a line with no key, all name).
          std::string rest(restLength, 'n');
          if (shape.keyed && restLength > 0) rest[0] = ' ';
          std::string line = shape.lead;
          line += key;
          line += rest;
          if (!shape.keyed && restLength > 0) line.back() = '\xA0';
          std::string bytes = line + end.bytes;
          SCOPED_TRACE(::testing::PrintToString(bytes));
          std::unique_ptr<char[]> copy = Exactly(bytes);
          KeyedLine keyed = CutKeyedLine(copy.get(), bytes.size());
          EXPECT_EQ(keyed.cut.span, line.size());
          EXPECT_EQ(keyed.cut.stop, end.stop);
          bool keyedLine = shape.keyed && restLength > 0;
          EXPECT_EQ(keyed.key, keyedLine ? key : "");
          if (keyedLine) {
            EXPECT_EQ(keyed.key.data(), copy.get() + shape.lead.size());
          }
        }
      }
    }
  }
}

// Lines that end or stop the key early, at the end of the bytes given.
TEST(CutKeyedLine, CutsShortAndUnkeyedLines) {
  struct Case {
    std::string bytes;
    std::size_t span;
    LineStop stop;
    std::string key;
  };
  const Case cases[] = {
      {"", 0, LineStop::kBytesEnd, ""},
      {" ", 1, LineStop::kBytesEnd, ""},
      {"K ", 2, LineStop::kBytesEnd, "K"},
      {"\r", 0, LineStop::kCrAtBytesEnd, ""},
      {"\r\n", 0, LineStop::kCrLf, ""},
      {"\x1A", 0, LineStop::kSub, ""},
      {"  \r\nK v", 2, LineStop::kCrLf, ""},
      {"KEY1234!KEY5678 navn\r\n", 20, LineStop::kCrLf, ""},
      {"KEY12345678901234\x1A v", 17, LineStop::kSub, ""},
      {"KEY1234\rKEY5678 v", 7, LineStop::kCr, ""},
      {"K\n\n\n\n\n\n\n\n\n v\r\n", 12, LineStop::kCrLf, "K\n\n\n\n\n\n\n\n\n"},
      {"\xEF\xBB\xBFK v\r\n", 6, LineStop::kCrLf, "\xEF\xBB\xBFK"},
      {"\xEF\xBB\xBF", 3, LineStop::kBytesEnd, ""},
      {"ABCDEFG  navn   \r\n", 16, LineStop::kCrLf, "ABCDEFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    std::unique_ptr<char[]> copy = Exactly(c.bytes);
    KeyedLine keyed = CutKeyedLine(copy.get(), c.bytes.size());
    EXPECT_EQ(keyed.cut.span, c.span);
    EXPECT_EQ(keyed.cut.stop, c.stop);
    EXPECT_EQ(keyed.key, c.key);
  }
}

// The lines of a name file, by a scan from its start.
std::vector<std::string> ScannedLines(std::string_view content) {
  std::vector<std::string> lines;
  std::size_t pos = ByteOrderMarkIn(content);
  std::string_view line;
  while (NextLineIn(content, pos, line)) lines.emplace_back(line);
  return lines;
}

// What a scan of the lines `lines` finds for `code`.
bool ScanFor(const std::vector<std::string>& lines, std::string_view code,
             std::string_view& name) {
  for (const std::string& line : lines) {
    NameLineParts parts = ParseNameLine(line);
    if (parts.key == code) {
      name = parts.name;
      return true;
    }
  }
  return false;
}

// The same tables every time, however the threads ran.
void ExpectBuiltAgainAs(const NameTable& index, const NameSource& source,
                        const CacheLimits& limits,
                        const ExpectedCodes* expected) {
  NameTable again;
  ASSERT_TRUE(BuildNameIndex(again, source, 64 << 20, limits, expected));
  ASSERT_EQ(again.tables.size(), index.tables.size());
  for (std::size_t t = 0; t < index.tables.size(); ++t)
    EXPECT_TRUE(again.tables[t].words == index.tables[t].words) << t;
  EXPECT_EQ(again.emptyKeyLine, index.emptyKeyLine);
}

// Over bytes in memory, LookUpNameInPlace gives what the scan gives, a
// view of the name where it stands in them.
void ExpectInPlace(const NameTable& index, const NameSource& source,
                   const std::string& code, bool inScan,
                   std::string_view expected) {
  if (source.file != os::kNoFile) return;
  const std::string_view content = source.content;
  std::string_view inPlace;
  EXPECT_EQ(LookUpNameInPlace(index, content, code, inPlace), inScan) << code;
  if (!inScan) return;
  EXPECT_EQ(inPlace, expected) << code;
  EXPECT_TRUE(inPlace.data() >= content.data() &&
              inPlace.data() + inPlace.size() <=
                  content.data() + content.size())
      << code;
}

class NameIndexTest : public ScratchFolderTest {
 protected:
  void ExpectAsTheScan(const std::string& content,
                       const std::vector<std::string>& codes) {
    ExpectAsTheLines(content, ScannedLines(content), codes);
  }

  // Every way of finding a name gives what a scan of `lines`, the lines of
  // `content`, gives for `codes`: the index over the bytes in memory,
  // limited to the lines of every other code (which it alone covers), over
  // the file read in blocks of the usual size and in blocks shorter than
  // its lines (whose keys of more than four bytes it leaves out, and then
  // covers no code that long), in a table that starts as small as can be
  // and grows while slots are claimed a few lines at a time, with a bound
  // on its probes that every probe passes (the build gives up, or gives
  // the same answers), the names in place over bytes in memory, and the
  // scan for candidates.  A small file is
  // indexed with several seeds, so that some of its probes run past the end
  // of the table and on from its start.
  void ExpectAsTheLines(const std::string& content,
                        const std::vector<std::string>& lines,
                        const std::vector<std::string>& codes) {
    Put("names", content);
    LineFile file;
    OpenForReading(file, Path("names"));
    ASSERT_EQ(TakeFailureCode(), kSucceeded);
    NameSource inMemory, fromFile;
    inMemory.content = content;
    fromFile.file = HandleOf(file);
    const CacheLimits usual = CacheLimits();
    CacheLimits shortBlocks, growing, unlucky;
    shortBlocks.buildBlock = 16;
    shortBlocks.longestKey = 4;
    growing.firstKeyed = 1;
    growing.buildBatch = 3;
    CacheLimits growingInShortBlocks = growing;
    growingInShortBlocks.buildBlock = 16;
    // Blocks that hold a few lines and end at every place of them: a
    // limited index's second thread has a window shorter than many lines
    // and room for one line found; in larger blocks, for many.
    CacheLimits blocksOfLines, oneThread, largerBlocks;
    blocksOfLines.buildBlock = 137;
    blocksOfLines.secondThreadFrom = 0;
    oneThread = blocksOfLines;
    oneThread.buildThreads = 1;
    largerBlocks.buildBlock = 1024;
    largerBlocks.secondThreadFrom = 0;
    unlucky.probesPerLine = 0;
    const struct {
      const char* way;
      const NameSource& source;
      CacheLimits limits;
      bool limited = false;  // to every other code
      bool mayGiveUp = false;
    } ways[] = {{"in memory", inMemory, usual},
                {"limited, in memory", inMemory, usual, true},
                {"limited, from the file", fromFile, shortBlocks, true},
                {"limited, in blocks of lines", fromFile, blocksOfLines, true},
                {"limited, one thread", fromFile, oneThread, true},
                {"limited, in larger blocks", fromFile, largerBlocks, true},
                {"from the file", fromFile, usual},
                {"in blocks of lines", fromFile, blocksOfLines},
                {"in short blocks", fromFile, shortBlocks},
                {"growing, in memory", inMemory, growing},
                {"growing, in short blocks", fromFile, growingInShortBlocks},
                {"unlucky, in memory", inMemory, unlucky, false, true},
                {"unlucky, from the file", fromFile, unlucky, false, true}};
    const std::uint64_t seeds = content.size() < 4096 ? 16 : 1;
    for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
      for (const auto& way : ways) {
        SCOPED_TRACE(way.way + (" seed " + std::to_string(seed)));
        CacheLimits limits = way.limits;
        limits.hashSeed = seed;
        ExpectedCodes expectedCodes;
        std::vector<std::string> covered = {""};
        for (std::size_t i = 0; way.limited && i < codes.size(); i += 2) {
          AddExpectedCode(expectedCodes, codes[i]);
          covered.push_back(codes[i]);
        }
        const ExpectedCodes* limitedTo = way.limited ? &expectedCodes : nullptr;
        NameTable index;
        bool built =
            BuildNameIndex(index, way.source, 64 << 20, limits, limitedTo);
        EXPECT_EQ(built, index.built);
        if (!way.mayGiveUp) {
          ASSERT_TRUE(built);
        }
        if (!built) {
          EXPECT_TRUE(index.tables.empty());
          continue;
        }
        ExpectBuiltAgainAs(index, way.source, limits, limitedTo);
        EXPECT_TRUE(index.keysUpTo == SIZE_MAX ||
                    index.keysUpTo == limits.longestKey);
        for (int round = 0; round < 2; ++round) {
          for (const std::string& code : codes) {
            bool covers = (!way.limited ||
                           std::find(covered.begin(), covered.end(), code) !=
                               covered.end()) &&
                          code.size() <= index.keysUpTo;
            EXPECT_EQ(CoversCode(index, code), covers) << code;
            if (!covers) continue;
            std::string_view expected;
            bool inScan = ScanFor(lines, code, expected);
            Text found;
            EXPECT_EQ(LookUpName(index, way.source, code, found), inScan)
                << code << " round " << round;
            if (inScan) {
              EXPECT_EQ(found, expected) << code << " round " << round;
            }
            ExpectInPlace(index, way.source, code, inScan, expected);
          }
        }
      }
    }
    for (const std::string& code : codes) {
      std::string_view expected;
      bool inScan = ScanFor(lines, code, expected);
      Text fromCandidates;
      EXPECT_EQ(ScanForName(content, code, fromCandidates), inScan) << code;
      if (inScan) {
        EXPECT_EQ(fromCandidates, expected) << code;
      }
    }
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
  }
};

// The name files of the table of line ends, on every lookup path: the two
// indexes and the scan above, and FindName over a trusted whole copy, or,
// where no copy is kept, none: the file is read line by line.
TEST_F(NameIndexTest, TheLinesOfTheTableOfLineEnds) {
  const bool kept = CopiesKeptHere();
  int n = 0;
  for (const LineEndCase& c : kLineEndCases)
    Put("table" + std::to_string(n++), c.bytes);
  // A copy is trusted only once the file has been still for a while: the
  // last one written was still the shortest.
  if (kept) WaitUntilStill("table" + std::to_string(n - 1));
  n = 0;
  for (const LineEndCase& c : kLineEndCases) {
    SCOPED_TRACE(c.bytes);
    std::vector<std::string> codes = {"", "missing"};
    for (const std::string& line : c.NameLines())
      codes.emplace_back(ParseNameLine(line).key);
    ExpectAsTheLines(c.bytes, c.NameLines(), codes);
    // The run expects the first codes only: the index is limited to their
    // lines until a code it does not cover comes, then built whole.
    NameFile file;
    for (std::size_t i = 0; i < codes.size() / 2; ++i)
      AddExpectedCode(file.expected, codes[i]);
    file.expected.complete = true;
    for (const std::string& code : codes) {
      OpenForRereading(file, Path("table" + std::to_string(n)));
      std::string_view expected;
      bool inScan = ScanFor(c.NameLines(), code, expected);
      if (AtEndOfFile(file)) {
        EXPECT_FALSE(inScan) << code;
        continue;
      }
      std::string_view name;
      if (!kept) {
        EXPECT_EQ(LookUpInMemory(file, code, name), NameSearch::kNotSearched)
            << code;
        EXPECT_EQ(file.index.copyId, 0u);
        continue;
      }
      EXPECT_EQ(LookUpInMemory(file, code, name),
                inScan ? NameSearch::kFound : NameSearch::kMissing)
          << code;
      EXPECT_NE(file.index.copyId, 0u);
      if (inScan) {
        EXPECT_EQ(name, expected) << code;
      }
    }
    const std::vector<std::string> first(
        codes.begin(),
        codes.begin() + static_cast<std::ptrdiff_t>(codes.size() / 2));
    bool anyOther = false;
    for (const std::string& code : codes)
      anyOther = anyOther ||
                 (!code.empty() &&
                  std::find(first.begin(), first.end(), code) == first.end());
    if (kept && file.index.table.built) {
      EXPECT_EQ(file.index.table.expectedSlots.empty(), anyOther);
    }
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    ++n;
  }
}

TEST_F(NameIndexTest, FindsWhatTheScanFinds) {
  const std::string content =
      "! comment\r\n"
      "A1 first  \r\n"
      "A1 second\r\n"
      "  B2\tx name with blanks\r\n"
      "a1 lower\r\n"
      "\r\n"
      "xA1 A1 not a key\r\n"
      "C3 ! only a comment\r\n"
      "F6!x F6 after the comment\r\n"
      "\n\nG7 after LF bytes\r\n"
      "D4 d\x1a"
      "E5 hidden\r\n";
  ExpectAsTheScan(content, {"A1", "a1", "B2\tx", "B2", "", "C3", "D4", "E5",
                            "F6", "G7", "\n\nG7", "missing", "A1 ", "1"});
  // A file without line ends, and one whose first key-less line comes late.
  ExpectAsTheScan("K v", {"K", "", "v"});
  ExpectAsTheScan("K v\r\nK2 w\rsingle\r\nlast", {"", "K2", "last"});
  ExpectAsTheScan("", {"", "K"});
}

// Name files whose lines an index may miscount: CR without LF, and a last
// line without a line end.  Sixteen keys are enough to fill an index sized
// for too few lines, whose lookups would then search without end (the
// test's time limit catches that).
TEST_F(NameIndexTest, LineEndsTheCountMustSee) {
  std::string crOnly, noFinalLineEnd;
  for (int i = 0; i < 16; ++i) {
    std::string line = "K" + std::to_string(i) + " n" + std::to_string(i);
    crOnly += line + "\r";
    noFinalLineEnd += (i > 0 ? "\r\n" : "") + line;
  }
  const std::vector<std::string> codes = {"K0",  "K1", "K9",     "K15",
                                          "K16", "",   "missing"};
  for (const std::string& content :
       {crOnly, noFinalLineEnd, std::string("K0 n0"),
        std::string("K0 n0\nK1 n1\r\n")}) {
    SCOPED_TRACE(content);
    ExpectAsTheScan(content, codes);
  }
}

// Many lines of every shape, so that most are cut by the CRs of the
// stretches they lie in and some at a block's end, by one thread or by two
// (the second one's half with lines of every kind too): keys of 1 to 12 bytes
// (an index limited to codes shorter than eight bytes, or not), the first
// key-less line only after hundreds of keyed ones, or none at all, leading
// blanks and tabs, lone LFs and CRs, NUL bytes, repeated keys, lines longer
// than a stretch, comments, empty lines, and a SUB that ends the content.
TEST_F(NameIndexTest, ManyLinesOfEveryShape) {
  const std::string keyed[] = {
      "{k} name_{i}\r\n", "{k}\tname {i}\r\n", "  {k} lead_{i}\r\n",
      "\t{k} tab_{i}\r", "{k} n\nl {i}\r\n", "{k} ! only a comment\r\n",
      "{k} a{z}b {i}\r\n", "{k} long_{i}" + std::string(80, '_') + "\r\n"};
  const std::string keyless[] = {"! comment {i}\r\n", "\r\n",
                                 "{k}!x {k} past the comment\r\n",
                                 "{k} a{z}b {i}\r\r\n"};
  struct Variant {
    std::size_t shortest;  // bytes of the shortest key
    std::size_t keylessFrom;  // the first line that may have no key
    std::size_t subAt;        // the line a SUB ends the content in
  };
  // The second thread's half starts near line 300: the first key-less
  // line lies in either half, and the SUB too.
  const Variant variants[] = {{8, 300, SIZE_MAX}, {1, 300, SIZE_MAX},
                              {8, 450, SIZE_MAX}, {9, SIZE_MAX, SIZE_MAX},
                              {3, 5, 500},        {3, 5, 100}};
  for (const Variant& v : variants) {
    std::string content;
    // Every other code is expected by the limited index: the short ones
    // here are not.
    std::vector<std::string> codes = {"", "K", "KEY 1", "missing"};
    for (std::size_t i = 0; i < 600; ++i) {
      if (i == v.subAt) content += "SUB1 before\x1ASUB2 after\r\n";
      if (i == v.keylessFrom) content += "KEYLESS_" + std::to_string(i) + "\r\n";
      std::string key =
          "K" + std::string(v.shortest - 1 + i % 5, static_cast<char>('A' + i % 26)) +
          std::to_string(i % 450);
      key.resize(std::max<std::size_t>(v.shortest, key.size() - i % 3));
      const bool keyedOnly = i < v.keylessFrom;
      std::string line = keyedOnly || i % 3 != 0
                             ? keyed[i % (sizeof keyed / sizeof keyed[0])]
                             : keyless[i % (sizeof keyless / sizeof keyless[0])];
      for (std::size_t at; (at = line.find("{k}")) != std::string::npos;)
        line.replace(at, 3, key);
      for (std::size_t at; (at = line.find("{i}")) != std::string::npos;)
        line.replace(at, 3, std::to_string(i));
      for (std::size_t at; (at = line.find("{z}")) != std::string::npos;)
        line.replace(at, 3, std::string(1, '\0'));
      content += line;
      if (i % 37 == 0) {
        codes.push_back(key);
        codes.push_back(key + "x");
        if (key.size() > v.shortest) codes.push_back(key.substr(1));
      }
    }
    if (v.subAt != SIZE_MAX) {
      codes.push_back("SUB1");
      codes.push_back("SUB2");
    }
    SCOPED_TRACE(std::to_string(v.shortest) + " " +
                 std::to_string(v.keylessFrom));
    ExpectAsTheScan(content, codes);
  }
}

// Past the 262,144 lines an index once could not hold, with keys repeated
// far apart and keys that are prefixes of others.
TEST_F(NameIndexTest, AFileOfManyLines) {
  std::string content;
  const int kLines = 300000;
  for (int i = 0; i < kLines; ++i) {
    content += "K" + std::to_string(i % 280000) + " n" + std::to_string(i);
    content += i % 7 == 0 ? "\r" : "\r\n";
  }
  ExpectAsTheScan(content, {"K0", "K1", "K279999", "K19999", "K280000", "K",
                            "K2799999", "n5"});
}

TEST_F(NameIndexTest, ABudgetTooSmallGivesNoIndex) {
  NameSource source;
  source.content = "A x\r\nB y\r\nC z\r\n";
  NameTable index;
  EXPECT_FALSE(BuildNameIndex(index, source, 16, CacheLimits()));
  EXPECT_FALSE(index.built);
  EXPECT_TRUE(index.tables.empty());
  CacheLimits limits;
  limits.firstKeyed = 1;
  EXPECT_TRUE(BuildNameIndex(index, source, 1024, limits));
}

// Only the first line with a key can be found: later ones take a few slots
// at most, however many there are, and lines without a key (empty lines,
// CRs alone) none, so the table is as large as the keyed lines need.
TEST_F(NameIndexTest, SlotsForTheFirstLineOfEachKeyOnly) {
  std::string content;
  for (int i = 0; i < 20000; ++i)
    content += "SAME n" + std::to_string(i) + "\r\n";
  content += std::string(200000, '\r');
  for (int i = 0; i < 1000; ++i) content += "K" + std::to_string(i) + " v\r\n";
  ExpectAsTheScan(content, {"SAME", "K0", "K999", "K1000", ""});
  NameSource source;
  source.content = content;
  CacheLimits limits;
  limits.firstKeyed = 16;
  NameTable index;
  ASSERT_TRUE(BuildNameIndex(index, source, 64 << 20, limits));
  std::size_t taken = 0;
  const std::size_t slots = SlotsOf(index, taken);
  EXPECT_GE(taken, 1001u);
  EXPECT_LT(taken, 1040u);
  EXPECT_LE(slots, 5 * taken);
}

// The slots taken in `index`'s tables.
std::size_t SlotsTaken(const NameTable& index) {
  std::size_t taken = 0;
  SlotsOf(index, taken);
  return taken;
}

// Each line of an expected code takes one slot, whichever thread cut it:
// the second thread hands the lines back after the first thread's, and
// where it has no room for more lines or no window for a line, the first
// goes on from the line it could not take.  Blocks whose quarter has room
// for one line found, a few, and many.
TEST_F(NameIndexTest, EveryExpectedLineTakesOneSlotFromEitherThread) {
  std::string content;
  ExpectedCodes expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string key = "KEY" + std::to_string(i);
    content += key + (i % 97 == 0 ? std::string(300, 'x') : std::string()) +
               " name_" + std::to_string(i) + (i % 5 == 0 ? "\r" : "\r\n");
    if (i % 3 != 0) AddExpectedCode(expected, key);
  }
  Put("names", content);
  LineFile file;
  OpenForReading(file, Path("names"));
  ASSERT_EQ(TakeFailureCode(), kSucceeded);
  NameSource source;
  source.file = HandleOf(file);
  const std::size_t blocks[] = {128, 200, 1024, 4096, 100000};
  const std::size_t threadCounts[] = {1, 2};
  for (std::size_t block : blocks) {
    for (std::size_t threads : threadCounts) {
      SCOPED_TRACE(std::to_string(block) + " " + std::to_string(threads));
      CacheLimits limits;
      limits.buildBlock = block;
      limits.buildThreads = threads;
      limits.secondThreadFrom = 4 * block;
      NameTable index;
      ASSERT_TRUE(BuildNameIndex(index, source, 64 << 20, limits, &expected));
      // 1,333 expected codes, 14 of them on lines whose key goes on.
      EXPECT_EQ(SlotsTaken(index), 1319u);
      for (int i = 0; i < 2000; i += 7) {
        const std::string code = "KEY" + std::to_string(i);
        if (!CoversCode(index, code)) continue;
        Text name;
        const bool keyGoesOn = i % 97 == 0;
        EXPECT_EQ(LookUpName(index, source, code, name), !keyGoesOn) << code;
        if (!keyGoesOn) {
          EXPECT_EQ(name, "name_" + std::to_string(i)) << code;
        }
      }
    }
  }
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

// The slots of `index`'s tables.
std::size_t SlotCount(const NameTable& index) {
  std::size_t taken = 0;
  return SlotsOf(index, taken);
}

// The slots start few and grow while the lines are read, however many
// times they must, with at most four fifths of them taken, and no more
// than five for a keyed line met, however many
// bytes after them could still hold keys: a file dense with keys in its
// first bytes and only line ends after them has a table for the keys it
// has.  Keys cross the batches in which lines claim their slots, and a key
// repeated far apart takes a few slots in all.
TEST_F(NameIndexTest, ATableGrowsFromTheKeyedLinesItMeets) {
  std::string keys;
  for (int i = 0; i < 3000; ++i)
    keys += "K" + std::to_string(i % 2500) + " v" + std::to_string(i) + "\r\n";
  // Every spot sampled lies in a run of CRs, the keys between two spots.
  const std::string content =
      std::string(64, '\r') + keys + std::string(16 * keys.size(), '\r');
  ExpectAsTheScan(content, {"K0", "K1", "K2499", "K2500", "", "v1"});
  for (std::size_t batch : {std::size_t{1}, std::size_t{7}, std::size_t{32}}) {
    SCOPED_TRACE(batch);
    NameSource source;
    source.content = content;
    CacheLimits limits;
    limits.firstKeyed = 1;
    limits.buildBatch = batch;
    NameTable index;
    ASSERT_TRUE(BuildNameIndex(index, source, 64 << 20, limits));
    std::size_t taken = SlotsTaken(index);
    EXPECT_GE(taken, 2500u);
    EXPECT_LE(taken, 2500u + 4 * 500u);
    const std::size_t slots = SlotCount(index);
    EXPECT_GE(slots * 4, taken * 5);
    // Grown for the keys, not for the CRs after them.
    EXPECT_LE(slots, 5 * 3000u);
    // Slots that must grow past their budget are no index.
    EXPECT_FALSE(BuildNameIndex(index, source,
                                slots * sizeof(std::uint32_t) - 1, limits));
  }
}

// Line ends and blanks that hold no key size no table: a file padded with
// them has a table for the keyed lines it has, not for its length.
TEST_F(NameIndexTest, PaddingSizesNoTable) {
  const std::string padded[] = {
      std::string(1 << 20, '\r') + "K v\r\nL w",
      "K v\r\n" + std::string(1 << 20, ' ') + "\r\nL w",
      "K v\r\n" + std::string(1 << 20, '\n') + "\r\nL w",
      std::string(1 << 19, ' ') + std::string(1 << 19, '\r') + "K v\rL w"};
  for (const std::string& content : padded) {
    NameSource source;
    source.content = content;
    NameTable index;
    ASSERT_TRUE(BuildNameIndex(index, source, 64 << 20, CacheLimits()));
    EXPECT_EQ(SlotsTaken(index), 2u);
    EXPECT_LE(SlotCount(index), 2 * CacheLimits().firstKeyed);
    Text name;
    EXPECT_TRUE(LookUpName(index, source, "L", name));
    EXPECT_EQ(name, "w");
  }
}

// A line far longer than a block, a comment or a name, before and after the
// keys: the index over the file finds every key beyond it, and the key of
// the long line, read again for its hash.
TEST_F(NameIndexTest, LinesLongerThanTheBlock) {
  const std::string longComment = "!" + std::string(300000, 'x') + "\r\n";
  const std::string longName = "LONG " + std::string(300000, 'y') + "\r\n";
  std::string content = longComment;
  for (int i = 0; i < 2000; ++i) {
    content += "K" + std::to_string(i) + " v" + std::to_string(i) + "\r\n";
    if (i == 1000) content += longName + longComment;
  }
  content += longComment + "LAST last";
  ExpectAsTheScan(content, {"K0", "K1000", "K1999", "LONG", "LAST", "", "x"});
}

// A name file of 512 MiB or more has slots of 64 bits: its offsets leave
// too few bits of 32 for a fingerprint.  Its keys before and after a hole
// that long are found, each once.
TEST_F(NameIndexTest, AFileOfHalfAGigabyteHasWideSlots) {
  const std::uint64_t hole = std::uint64_t{520} << 20;
  Put("names", "K v\r\nK second\r\n");
  ASSERT_EQ(truncate(Path("names").c_str(), static_cast<off_t>(hole)), 0);
  std::ofstream(Path("names"), std::ios::binary | std::ios::app)
      << "\r\nL w\r\nK third\r\n";
  LineFile file;
  OpenForReading(file, Path("names"));
  ASSERT_EQ(TakeFailureCode(), kSucceeded);
  NameSource source;
  source.file = HandleOf(file);
  NameTable index;
  ASSERT_TRUE(BuildNameIndex(index, source, 64 << 20, CacheLimits()));
  EXPECT_TRUE(index.wide);
  const struct {
    const char* code;
    bool found;
    const char* name;
  } cases[] = {{"K", true, "v"}, {"L", true, "w"}, {"M", false, ""}};
  for (const auto& c : cases) {
    Text name;
    EXPECT_EQ(LookUpName(index, source, c.code, name), c.found) << c.code;
    EXPECT_EQ(name, c.found ? c.name : "") << c.code;
  }
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
  CloseFile(file);
}

// A name file whose bytes and index together would take more memory than
// they may: the index is kept, the bytes dropped, and every lookup reads
// its line from the file.
TEST_F(NameIndexTest, AFileTooLargeToKeepWithItsIndexKeepsTheIndexOnly) {
  if (!CopiesKeptHere()) GTEST_SKIP() << kNoCopyKept;
  // Its byte-order mark is not part of its first line, which is empty.
  std::string content = "\xEF\xBB\xBF\r\nsingle\r\n";
  for (int i = 0; content.size() < CacheLimits().keptContent - 4096; ++i)
    content +=
        "K" + std::to_string(i % 1000000) + " v" + std::to_string(i) + "\r\n";
  Put("names", content);
  WaitUntilStill("names");  // a copy is trusted only then
  const std::vector<std::string> lines = ScannedLines(content);
  NameFile file;
  OpenForRereading(file, Path("names"));
  for (const char* code : {"K0", "K999999", "", "K1000000", "v1", "K17"}) {
    ASSERT_FALSE(AtEndOfFile(file));
    std::string_view name;
    std::string_view expected;
    bool inScan = ScanFor(lines, code, expected);
    EXPECT_EQ(LookUpInMemory(file, code, name),
              inScan ? NameSearch::kFound : NameSearch::kMissing)
        << code;
    if (inScan) {
      EXPECT_EQ(name, expected) << code;
    }
    std::string_view bytes;
    EXPECT_FALSE(WholeInMemory(file, bytes));
    ASSERT_NE(TrustedCopy(file), nullptr);
    EXPECT_EQ(file.index.copyId, TrustedCopy(file)->id);
    EXPECT_TRUE(file.index.table.built);
    OpenForRereading(file, Path("names"));
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
  }
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

}  // namespace

}  // namespace konvtal
