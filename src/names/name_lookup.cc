#include "names/name_lookup.h"

#include <string>

#include "names/name_line.h"
#include "report/failure.h"
#include "text/line_reading.h"
#include "text/line_rule.h"

namespace konvtal {

namespace {

// A copy read after the name file changed is indexed once its bytes have
// served this many lookups: an index pays only over several of them.
const std::uint32_t kLookupsBeforeReindexing = 4;

// The line at `offset` of a file, read in steps that double: all of it, or
// with `keyOnly` as far as its key is known.  False after a failed read.
bool ReadLineAt(const LineFile& file, std::uint64_t offset, bool keyOnly,
                Text& buffer, KeyedLine& keyed) {
  std::size_t step = 64;
  buffer.clear();
  for (;;) {
    std::size_t had = buffer.size();
    buffer.resize(had + step);
    std::size_t got = 0;
    if (!ReadBytesAt(file, offset + had, &buffer[had], step, got))
      return false;
    buffer.resize(had + got);
    keyed = CutKeyedLine(buffer.data(), buffer.size());
    if (got == 0 || keyed.cut.stop != LineStop::kBytesEnd ||
        (keyOnly && !keyed.key.empty()))
      return true;
    if (step < (std::size_t{1} << 20)) step *= 2;
  }
}

NameSearch Searched(bool found) {
  return found ? NameSearch::kFound : NameSearch::kMissing;
}

// The source the index of `file` is built over and read through.
NameSource SourceOf(NameFile& file) {
  NameSource source;
  if (!WholeInMemory(file, source.content)) source.file = &file.lines;
  return source;
}

// Builds the index over the copy serving `file`.  Its bytes and the index
// together may take the limits' keptContent; when they would take more, a
// trusted copy gives up its bytes for an index over the file, with a
// budget of its own.  One that is not trusted keeps its bytes: they are
// what this open of the file showed.
void BuildIndex(NameFile& file, NameIndex& index) {
  const CacheLimits& limits = file.kept.limits;
  index.tried = true;
  NameSource source = SourceOf(file);
  if (source.file == nullptr) {
    std::size_t budget = source.content.size() < limits.keptContent
                             ? limits.keptContent - source.content.size()
                             : 0;
    if (BuildNameIndex(index.table, source, budget, limits)) return;
    if (TrustedCopy(file) == nullptr || !KeepIdentityOnly(file)) return;
  }
  BuildNameIndex(index.table, SourceOf(file), limits.indexOverFile, limits);
}

// The scan of the name file line by line from where it stands, for a file
// that has nothing of it in memory: the first line whose key is `code`.
// At a match the scan's last end test is left to ReopenForNextLine, after
// the output line is written.
bool ScanLines(NameFile& file, std::string_view code, Text& name) {
  for (;;) {
    bool atEnd = AtEndOfFile(file.lines);
    TestFailureCode();
    if (atEnd) return false;
    ReadLine(file.lines, file.line);
    TestFailureCode();
    NameLineParts parts = ParseNameLine(file.line);
    if (parts.key == code) {
      name.assign(parts.name);
      file.endTestOwed = true;
      return true;
    }
  }
}

}  // namespace

bool FindName(NameFile& file, std::string_view code, Text& name) {
  bool atEnd = AtEndOfFile(LinesOf(file));
  TestFailureCode();
  if (atEnd) return false;
  NameSearch search = LookUpInMemory(file, code, name);
  TestFailureCode();
  if (search != NameSearch::kNotSearched) return search == NameSearch::kFound;
  return ScanLines(file, code, name);
}

void ReopenForNextLine(NameFile& file, const Text& name) {
  if (file.endTestOwed) {
    // Asked although its answer is not used: the scan's loop asks for the
    // end before it looks at its match, and that end test may fetch and
    // fail, which ends the run.
    file.endTestOwed = false;
    AtEndOfFile(file.lines);
    TestFailureCode();
  }
  OpenForRereading(file, name);
  TestFailureCode();
}

NameSearch LookUpInMemory(NameFile& file, std::string_view code, Text& name) {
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
    BuildIndex(file, index);
  if (index.table.built)
    return Searched(LookUpName(index.table, SourceOf(file), code, name));
  std::string_view content;
  if (WholeInMemory(file, content))
    return Searched(ScanForName(content, code, name));
  return NameSearch::kNotSearched;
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

bool KeyedLineIn(const NameSource& source, std::string_view window,
                 std::uint64_t windowOffset, std::uint64_t offset,
                 bool keyOnly, Text& buffer, KeyedLine& keyed) {
  std::string_view bytes = source.content;
  std::uint64_t first = 0;
  if (source.file != nullptr) {
    bytes = window;
    first = windowOffset;
  }
  if (source.file == nullptr ||
      (offset >= first && offset < first + bytes.size())) {
    std::size_t at = static_cast<std::size_t>(offset - first);
    keyed = CutKeyedLine(bytes.data() + at, bytes.size() - at);
    buffer.clear();
    return true;
  }
  return ReadLineAt(*source.file, offset, keyOnly, buffer, keyed);
}

bool TakeNameAt(const NameSource& source, std::uint64_t offset,
                KeyedLine& keyed, Text& buffer, Text& name) {
  if (source.file != nullptr && keyed.cut.stop == LineStop::kBytesEnd &&
      !ReadLineAt(*source.file, offset, false, buffer, keyed))
    return false;
  const char* line = source.file == nullptr
                         ? source.content.data() + offset
                         : buffer.data();
  name.assign(NameOfKeyedLine(line, keyed));
  return true;
}

std::string_view NameOfKeyedLine(const char* start, const KeyedLine& keyed) {
  // The key holds no "!" and ends at the blank: the comment, if any, is
  // after it.  A line without a key is all name.
  KeyPlace place{0, 0, !keyed.key.empty()};
  if (place.keyed) {
    place.keyStart = static_cast<std::size_t>(keyed.key.data() - start);
    place.keyEnd = place.keyStart + keyed.key.size();
  }
  return NameAfterKey(std::string_view(start, keyed.cut.span), place);
}

}  // namespace konvtal
