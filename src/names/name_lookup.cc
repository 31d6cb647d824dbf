#include "names/name_lookup.h"

#include <string>
#include <utility>

#include "names/found_names.h"
#include "names/name_index.h"
#include "names/name_line.h"
#include "report/failure.h"
#include "text/line_rule.h"

namespace konvtal {

namespace {

// A copy read after the name file changed is indexed once its bytes have
// served this many lookups: an index pays only over several of them.
const std::uint32_t kLookupsBeforeReindexing = 4;

NameSearch Searched(bool found) {
  return found ? NameSearch::kFound : NameSearch::kMissing;
}

// The source the index of `file` is built over and read through.
NameSource SourceOf(const NameFile& file) {
  NameSource source;
  if (!WholeInMemory(file, source.content)) source.file = HandleOf(file);
  return source;
}

// Builds the index over the copy serving `file`: of the expected codes'
// lines only, where every code to come is expected, unless `whole`.  Its
// bytes and the index together may take the limits' keptContent; when they
// would take more, a trusted copy gives up its bytes for an index over the
// file, with a budget of its own.  One that is not trusted keeps its bytes:
// they are what this open of the file showed.
void BuildIndex(NameFile& file, NameIndex& index, bool whole) {
  const CacheLimits& limits = file.kept.limits;
  const ExpectedCodes* expected =
      !whole && file.expected.complete ? &file.expected : nullptr;
  index.tried = true;
  NameSource source = SourceOf(file);
  if (source.file == os::kNoFile) {
    std::size_t budget = source.content.size() < limits.keptContent
                             ? limits.keptContent - source.content.size()
                             : 0;
    if (BuildNameIndex(index.table, source, budget, limits, expected)) return;
    if (TrustedCopy(file) == nullptr) return;
    if (!KeepIdentityOnly(file)) {
      // A pipe's bytes that no temporary file takes stay in memory all the
      // same: they are indexed there, within the budget of an index over a
      // file.
      if (file.kept.copy.holds == CopyHolds::kFixedFile)
        BuildNameIndex(index.table, source, limits.indexOverFile, limits,
                       expected);
      return;
    }
  }
  BuildNameIndex(index.table, SourceOf(file), limits.indexOverFile, limits,
                 expected);
}

// The scan of the name file line by line from where it stands, for a file
// that has nothing of it in memory: the first line whose key is `code`.
// At a match the scan's last end test is left to ReopenForNextLine, after
// the output line is written.
bool ScanLines(NameFile& file, std::string_view code, std::string_view& name) {
  for (;;) {
    bool atEnd = AtEndOfFile(file);
    TestFailureCode();
    if (atEnd) return false;
    ReadLine(file, file.line);
    TestFailureCode();
    NameLineParts parts = ParseNameLine(file.line);
    if (parts.key == code) {
      name = parts.name;  // in file.line, which only this scan reads into
      file.endTestOwed = true;
      return true;
    }
  }
}

// What lookups found, where this open of `file` (checked) is served by a
// trusted copy read at offsets: whatever its reads would give is what they
// gave for the same copy before.  Null where the copy has its bytes in
// memory (a lookup reads nothing there) or is not trusted.
FoundNames* FoundServing(NameFile& file) {
  std::string_view content;
  if (TrustedCopy(file) == nullptr || WholeInMemory(file, content))
    return nullptr;
  FoundInCopy(file.found, CopyIdServing(file));
  return &file.found;
}

// FindName, by the end test and then the index, the bytes in memory or the
// scan line by line.  Beside a trusted copy read at offsets (`found`), the
// end test at the file's start answers for the copy what it answered at
// the copy's first lookup: the copy's bytes are the file's, so that the
// lookup reads no more than its line.  A scan line by line makes the same
// end test again, reading.
bool SearchName(NameFile& file, FoundNames* found, std::string_view code,
                std::string_view& name) {
  bool atEnd = false;
  if (found != nullptr && found->startKnown) {
    atEnd = found->startsAtEnd;
  } else {
    atEnd = AtEndOfFile(file);
    TestFailureCode();
    if (found != nullptr) {
      found->startKnown = true;
      found->startsAtEnd = atEnd;
    }
  }
  if (atEnd) return false;
  NameSearch search = LookUpInMemory(file, code, name);
  TestFailureCode();
  if (search != NameSearch::kNotSearched) return search == NameSearch::kFound;
  return ScanLines(file, code, name);
}

// Before the first fetch of an open whose copy is not trusted (its file
// changed lately), where the copy's index answers `code`: what that
// answer needs the file to agree with, so that the fetch reads the file
// only as far as this lookup goes.
void NoteNeed(NameFile& file, std::string_view code) {
  file.needKnown = false;
  const KeptCopy& copy = file.kept.copy;
  const NameIndex& index = file.index;
  if (file.reading.checked || copy.holds != CopyHolds::kWholeFile ||
      copy.trusted || copy.bytes.empty() || index.copyId != copy.id ||
      !index.table.built || !CoversCode(index.table, code))
    return;
  NameSource source;
  source.content = std::string_view(copy.bytes.data(), copy.bytes.size());
  Text name;
  std::uint64_t lineAt = 0;
  bool found = LookUpName(index.table, source, code, name, &lineAt);
  file.need = NeedOfLookup(source.content, found, lineAt);
  file.needKnown = true;
}

}  // namespace

bool FindName(NameFile& file, std::string_view code, std::string_view& name) {
  // The check of this open comes first; where it finds the trusted copy
  // unchanged it reads nothing and records no failure.
  NoteNeed(file, code);
  FetchFirstIfDue(file);
  file.needKnown = false;
  FoundNames* found = FoundServing(file);
  bool isNamed = false;
  if (found != nullptr && RecallFound(*found, code, isNamed, name))
    return isNamed;
  isNamed = SearchName(file, found, code, name);
  // Kept only once every test passed: a failed read ends the run there.
  if (found != nullptr) KeepFound(*found, file.kept.limits, code, isNamed, name);
  return isNamed;
}

std::size_t CodesAheadWanted(const NameFile& file, std::uint64_t dataBytes) {
  const CacheLimits& limits = file.kept.limits;
  os::FileIdentity names = os::IdentityOf(HandleOf(file));
  if (!names.valid || names.size < limits.namesForAhead || dataBytes == 0 ||
      dataBytes > limits.dataAhead)
    return 0;
  return limits.codesAhead;
}

void ExpectCodes(NameFile& file, ExpectedCodes codes) {
  file.expected = std::move(codes);
  file.expected.complete = true;
}

void ReopenForNextLine(NameFile& file, const Text& name) {
  if (file.endTestAt != 0) {
    // The same end test, where the lookup read the file only as far as its
    // line (changed_copy.h).
    ReadEndTestBlock(HandleOf(file), file.endTestAt);
    file.endTestAt = 0;
    TestFailureCode();
  }
  if (file.endTestOwed) {
    // Asked although its answer is not used: the scan's loop asks for the
    // end before it looks at its match, and that end test may fetch and
    // fail, which ends the run.
    file.endTestOwed = false;
    AtEndOfFile(file);
    TestFailureCode();
  }
  OpenForRereading(file, name);
  TestFailureCode();
}

NameSearch LookUpInMemory(NameFile& file, std::string_view code,
                          std::string_view& name) {
  NameIndex& index = file.index;
  std::uint64_t copyId = CopyIdServing(file);
  if (copyId == 0) {
    index = NameIndex();  // its copy is gone
    return NameSearch::kNotSearched;
  }
  if (index.copyId != copyId) {
    // The copy of the first open may be indexed at once; one read after a
    // change waits for lookups that make it pay.
    bool firstCopy = copyId == 1;
    index = NameIndex();
    index.copyId = copyId;
    if (firstCopy) index.lookups = kLookupsBeforeReindexing;
  }
  if (!index.tried && index.lookups++ >= kLookupsBeforeReindexing)
    BuildIndex(file, index, false);
  // A code that was not expected (the data file changed since it was read
  // ahead) is found in the whole index, built once.
  if (index.table.built && !CoversCode(index.table, code) &&
      !index.table.expectedSlots.empty())
    BuildIndex(file, index, true);
  // A code longer than every key the index holds is looked for as the
  // plain reading looks.
  std::string_view content;
  const bool inMemory = WholeInMemory(file, content);
  if (index.table.built && CoversCode(index.table, code)) {
    if (inMemory)
      return Searched(LookUpNameInPlace(index.table, content, code, name));
    bool found = LookUpName(index.table, SourceOf(file), code, file.name);
    name = file.name;
    return Searched(found);
  }
  if (!inMemory) return NameSearch::kNotSearched;
  bool found = ScanForName(content, code, file.name);
  name = file.name;
  return Searched(found);
}

bool ScanForName(std::string_view content, std::string_view code, Text& name) {
  content = content.substr(0, content.find(kSUB));
  std::size_t pos = ByteOrderMarkIn(content);
  std::string_view line;
  if (code.empty()) {
    while (NextLineIn(content, pos, line)) {
      NameLineParts parts = ParseNameLine(line);
      if (parts.key.empty()) {
        name.assign(parts.name);
        return true;
      }
    }
    return false;
  }
  // Only the lines that hold the code's key mark can have it as their key.
  const std::string mark = KeyMark(code);
  for (;;) {
    std::size_t hit = content.find(mark, pos);
    if (hit == std::string_view::npos) return false;
    pos = LineStartOf(content, pos, hit);
    if (!NextLineIn(content, pos, line)) return false;
    NameLineParts parts = ParseNameLine(line);
    if (parts.key == code) {
      name.assign(parts.name);
      return true;
    }
  }
}

}  // namespace konvtal
