// Finding the name for a code in a name file without scanning it line by
// line from its start.  Every way gives exactly what that scan gives: the
// name of the first line in file order whose key equals the code.  Lines
// are cut by the line rule (line_rule.h): a byte-order mark that begins the
// name file is not part of its first line.
//
// The index is a table of the offsets of the name file's lines, open
// addressing by a hash of their keys seeded anew for every run, in file
// order, so that along a probe the first line of a key comes first; a key
// repeated takes a few slots at most (a later line with the same key can
// never be found).  A probe reads the line at the offset, from memory or
// from the file, and compares its key.  It is a cache: where it cannot be had
// (its budget, memory, a failed read) the caller reads the name file instead.
#ifndef KONVTAL_NAMES_NAME_INDEX_H_
#define KONVTAL_NAMES_NAME_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "names/cache_memory.h"
#include "names/kept_copy.h"
#include "names/name_line.h"
#include "text/line_file.h"
#include "text/line_rule.h"
#include "text/text.h"

namespace konvtal {

// The name file an index is built over and read through: its bytes in
// memory, or, when `file` is set, the regular file open there.
struct NameSource {
  std::string_view content;
  LineFile* file = nullptr;
};

// Where the key and the name of a slot's line lie, from the line's first
// byte; all 0 until a lookup has cut the line.
struct NotedPlace {
  std::uint16_t keyStart = 0;
  std::uint16_t keyLength = 0;  // 0: not noted
  std::uint16_t nameStart = 0;
  std::uint16_t nameLength = 0;
};

// Codes a run expects to look up, one after another: a hint, from the
// data lines ahead, that an index may be limited to (BuildNameIndex).
struct ExpectedCodes {
  CacheVector<char> bytes;          // the codes, end to end
  CacheVector<std::uint32_t> ends;  // where each code ends in `bytes`
  bool complete = false;            // every code that will be looked up is here
};

// Adds `code`; throws std::bad_alloc where there is no memory for it.
void AddExpectedCode(ExpectedCodes& expected, std::string_view code);

// The slots of an index: 32-bit entries below `limits.wideOffsets` bytes of
// source, 64-bit ones from there on.  Empty when none was built.
struct NameTable {
  CacheVector<std::uint32_t> narrow;
  CacheVector<std::uint64_t> wide;
  // One for each slot of a table over bytes in memory of at most
  // `limits.notedSlots` slots, filled by the lookups; empty otherwise.
  CacheVector<NotedPlace> noted;
  // An index of the expected codes' lines only: their hashes' upper half
  // above the code's number + 1, open addressing; empty for a whole index.
  ExpectedCodes expected;
  CacheVector<std::uint64_t> expectedSlots;
  // A bit for each part of the hashes, set where an expected code's hash
  // falls: most keys that are not expected are passed over at one look.
  CacheVector<std::uint64_t> expectedBits;
  std::uint32_t expectedBitsShift = 64;
  std::uint64_t emptyKeyLine = 0;  // offset + 1 of the first line with the
                                   // empty key, 0 when there is none
  std::uint32_t offsetBits = 0;    // of an entry, the fingerprint above them
  std::uint64_t seed = 0;          // of the hash
  bool built = false;
};

// Lays out in `index` an index over `source`, unless its slots would take
// more than `budget` bytes or no memory can be had for them; false then,
// with `index` empty, and after a failed read (recorded).  The block size,
// the width of the entries and the hash's seed come from `limits`.  Given
// `expected` codes, the index holds the lines of those codes only, in a
// table sized for them, and covers no other code (CoversCode); the source
// is read all the same.
bool BuildNameIndex(NameTable& index, const NameSource& source,
                    std::size_t budget, const CacheLimits& limits,
                    const ExpectedCodes* expected = nullptr);

// Whether a lookup of `code` in the index built in `index` finds what the
// scan finds: every code but those a limited index was not built for.
bool CoversCode(const NameTable& index, std::string_view code);

// Looks `code` up in an index built over `source`; sets `name` when found.
// False when not found, and after a failed read (recorded).  Notes where
// the lines it cuts hold their keys and names, so that the next lookup of
// one compares and takes them without cutting it again.
bool LookUpName(NameTable& index, const NameSource& source,
                std::string_view code, Text& name);

// A line of a name file cut by the line rule (line_rule.h), with its key as
// ParseNameLine gives it.
struct KeyedLine {
  LineCut cut;           // of the line at `start`
  std::string_view key;  // into the line
};

// Cuts the line at `start`, `left` bytes at hand, and finds its key.
inline KeyedLine CutKeyedLine(const char* start, std::size_t left) {
  // The name-line rule over bytes not yet cut into lines, and the line rule
  // from the same first byte: neither scan waits for the other, so the cut
  // of the next line starts while this one's key is still being found.
  // Both stop at the line's end, which the key's scan never passes.
  KeyPlace place = PlaceKey(start, left, LineBytes::kUncut);
  KeyedLine keyed;
  if (place.keyed)
    keyed.key =
        std::string_view(start + place.keyStart, place.keyEnd - place.keyStart);
  keyed.cut = CutShortLine(start, left);
  return keyed;
}

// The name of the line that CutKeyedLine cut at `start`, as ParseNameLine
// gives it, looked for from its key's end on only.
std::string_view NameOfKeyedLine(const char* start, const KeyedLine& keyed);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_NAME_INDEX_H_
