// The name index over any name file (the input before "#####"), and the scan
// for candidates, find for every code (the lines after it, and every key of
// the name file, whole, cut short and with a byte more) exactly what a scan
// of the file with NextLineIn and ParseNameLine finds: the name of the
// first line in file order whose key is the code.  A UTF-8 byte-order mark
// that begins the file is not part of its first line.  The index is built
// over the bytes in memory and over the file on disk, read in blocks and
// reads as short as the input chooses, in tables grown from a few slots.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "names/name_index.h"
#include "names/name_line.h"
#include "names/name_lookup.h"
#include "fuzz_support.h"
#include "text/line_reading.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

bool ScanFor(std::string_view content, std::string_view code,
             std::string_view& name) {
  std::size_t pos = ByteOrderMarkIn(content);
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

// The name in place over bytes in memory is the name the index copies.
void RequireInPlace(const NameTable& index, std::string_view content,
                    const std::string& code, bool found,
                    std::string_view copied) {
  std::string_view inPlace;
  Require(LookUpNameInPlace(index, content, code, inPlace) == found &&
              (!found || inPlace == copied),
          "the name in place is the name the index copies");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view content, codePart;
  SplitInput(InputText(data, size), content, codePart);

  // Codes are parts of data lines, which never hold CR.
  std::vector<std::string> codes;
  std::size_t start = 0;
  for (;;) {
    std::size_t cr = codePart.find('\r', start);
    codes.emplace_back(codePart.substr(start, cr - start));
    if (cr == std::string_view::npos) break;
    start = cr + 1;
  }
  std::size_t pos = ByteOrderMarkIn(content);
  std::string_view line;
  while (NextLineIn(content, pos, line)) {
    std::string key(ParseNameLine(line).key);
    codes.push_back(key);
    if (!key.empty()) codes.push_back(key.substr(0, key.size() - 1));
    codes.push_back(key + "x");
  }

  PutScratchFile("navne.txt", content);
  LineFile file;
  OpenForReading(file, ScratchPath("navne.txt"));
  Require(TakeFailureCode() == kSucceeded, "the name file opens");
  CacheLimits limits;
  limits.buildBlock = 1 + size % 70;
  // Now and then blocks large enough for a limited index's second thread,
  // in a file of any size.
  if (size % 6 == 5) {
    limits.buildBlock = 128 + size % 128;
    limits.secondThreadFrom = 0;
  }
  // A table that starts too small and grows, batches that end within a few
  // lines, keys too long to hash on lines longer than a block, and a bound
  // on the probes that a build may meet (it then builds again with another
  // seed, or gives up).
  if (size % 4 != 0) limits.firstKeyed = size % 37;
  limits.buildBatch = 1 + size % 11;
  limits.hashSeed = 1 + size % 29;
  if (size % 2 == 0) limits.longestKey = size % 13;
  if (size % 5 == 0) limits.probesPerLine = size % 3;
  LimitReads(size % 3 == 0 ? 0 : 1 + size % 23);

  NameSource inMemory, fromFile;
  inMemory.content = content;
  fromFile.file = HandleOf(file);
  // An index built over other content first: rebuilding must leave none of
  // it behind.
  NameTable memoryIndex, fileIndex;
  NameSource other;
  other.content = codePart;
  BuildNameIndex(memoryIndex, other, std::size_t{1} << 30, limits);
  // Only a build whose probes are bounded may give up.
  const bool mayGiveUp = size % 5 == 0;
  Require(BuildNameIndex(memoryIndex, inMemory, std::size_t{1} << 30, limits) ||
              mayGiveUp,
          "an index within its budget is built");
  Require(BuildNameIndex(fileIndex, fromFile, std::size_t{1} << 30, limits) ||
              mayGiveUp,
          "an index over the file within its budget is built");
  // One limited to the lines of every third code, in memory or over the
  // file.
  ExpectedCodes expected;
  for (std::size_t i = 0; i < codes.size(); i += 3)
    AddExpectedCode(expected, codes[i]);
  NameTable limitedIndex;
  const NameSource& limitedSource = size % 7 < 4 ? inMemory : fromFile;
  Require(BuildNameIndex(limitedIndex, limitedSource, std::size_t{1} << 30,
                         limits, &expected) ||
              mayGiveUp,
          "an index limited to some codes is built");

  // Every code twice, in every index built: none that holds a code finds
  // other than the scan, and none leaves out a code it does not say so of.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& code : codes) {
      std::string_view fromScan;
      Text fromMemory, fromDisk, fromCandidates;
      bool inScan = ScanFor(content, code, fromScan);
      const bool inMemoryFound =
          LookUpName(memoryIndex, inMemory, code, fromMemory);
      Require(!memoryIndex.built || !CoversCode(memoryIndex, code) ||
                  (inMemoryFound == inScan &&
                   (!inScan || fromMemory == fromScan)),
              "the index gives the name of the first line with the key");
      Require(memoryIndex.keysUpTo == SIZE_MAX,
              "an index over memory holds keys of every length");
      RequireInPlace(memoryIndex, inMemory.content, code, inMemoryFound,
                     fromMemory);
      const bool fromDiskFound = LookUpName(fileIndex, fromFile, code, fromDisk);
      Require(!fileIndex.built || !CoversCode(fileIndex, code) ||
                  (fromDiskFound == inScan && (!inScan || fromDisk == fromScan)),
              "the index over the file gives the name of the first line with "
              "the key");
      Require(CoversCode(fileIndex, code) ||
                  code.size() > limits.longestKey,
              "an index over the file covers every code up to the longest "
              "key it may read");
      Require(ScanForName(content, code, fromCandidates) == inScan &&
                  (!inScan || fromCandidates == fromScan),
              "the scan for candidates gives the name of the first line with "
              "the key");
      bool covered = code.empty();
      for (std::size_t i = 0; i < codes.size(); i += 3)
        covered = covered || codes[i] == code;
      if (!limitedIndex.built) continue;
      covered = covered && code.size() <= limitedIndex.keysUpTo;
      Require(CoversCode(limitedIndex, code) == covered,
              "a limited index covers its codes and no other");
      Text fromLimited;
      Require(!covered || (LookUpName(limitedIndex, limitedSource, code,
                                      fromLimited) == inScan &&
                           (!inScan || fromLimited == fromScan)),
              "a limited index gives the name of the first line with the key "
              "for a code it covers");
    }
  }
  LimitReads(0);
  CloseFile(file);
  Require(TakeFailureCode() == kSucceeded, "the name file closes");

  NameTable tooSmall;
  Require(!BuildNameIndex(tooSmall, inMemory, 0, limits) && !tooSmall.built,
          "an index over no budget is not built");
  return 0;
}

}  // namespace konvtal
