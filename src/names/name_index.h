// Finding the name for a code in a name file without scanning it line by
// line from its start.  Every way gives exactly what that scan gives: the
// name of the first line in file order whose key equals the code.  Lines
// are cut by the line rule (line_rule.h): a byte-order mark that begins the
// name file is not part of its first line.
//
// The index is a few tables of the offsets of the keys of the name file's
// lines, open addressing by a hash of the keys keyed anew for every run,
// filled in file order, so that the first line of a key lies in the first
// table that holds it and first along its probe there; a key repeated
// takes a few slots of a table at most (a later line with the same key can
// never be found).  A probe reads the key at the offset, from memory or
// from the file (there with its name, in one read), and compares it.  It
// is a cache: where it cannot be had (its budget, memory, a failed read)
// the caller reads the name file instead.
//
// Its bounds (the limits are CacheLimits, kept_copy.h):
// - memory: the slots, 4 bytes each (8 in a source of 512 MiB or more), at
//   most budget bytes in all; a build over a file holds one block of
//   buildBlock bytes (where a second thread cuts the lines of the file's
//   second half: half of it for the first thread's window, a quarter for the
//   second's and a quarter for the expected lines it finds) and, for a line
//   longer than that, its key alone (up to longestKey bytes; a longer one is
//   never indexed and codes that long are not covered).  A lookup holds the
//   code's length in bytes and the name it gives.  The first table has room
//   for firstKeyed keyed lines; each next one, started when the last is four
//   fifths full, for as many as the bytes left hold at the density met so far,
//   but at least a quarter and at most twice the keyed lines met: the slots
//   grow from the keyed lines met, never from a guess, and no slot is moved or
//   copied.
// - work: one pass over the source (but the second thread's first line, and
//   its last window where it stops early, which the first thread reads again),
//   the lines cut by the CRs of each 64 bytes found together; every key hashed
//   at most once (a limited index passes over a line whose first bytes begin
//   no expected code) by a keyed hash whose collisions depend on the run's
//   seed for keys of every length; the slots passed over bounded by
//   probesPerLine on average, past which the build starts once more with
//   another seed, and then gives up.  A lookup probes each table once, a few
//   dozen for the largest files.
// - the same index for the same source, limits and seed, however the
//   threads ran: the second thread gives no slot, the first gives the
//   lines it found theirs after its own, in file order.
#ifndef KONVTAL_NAMES_NAME_INDEX_H_
#define KONVTAL_NAMES_NAME_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "names/cache_memory.h"
#include "names/kept_copy.h"
#include "platform/files.h"
#include "text/text.h"

namespace konvtal {

// The name file an index is built over and read through: its bytes in
// memory, or, when `file` is set, the regular file open on that handle,
// read at its offsets.
struct NameSource {
  std::string_view content;
  os::FileHandle file = os::kNoFile;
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

// The secrets of the keyed hash, drawn from one seed.
struct HashKeys {
  std::uint64_t k[4] = {};
};

// One table of an index: `count` slots of 32 bits (a word each), or of 64
// (two words each) where the source's offsets leave too few bits beside
// them.  Each slot holds its key's offset + 1 in the low `offsetBits` bits
// and a fingerprint of its key's hash above them; 0 when free.
struct SlotTable {
  CacheVector<std::uint32_t> words;
  std::size_t count = 0;
};

struct NameTable {
  // The tables in file order: keyed lines fill the last one, and once it
  // is four fifths full the next one is started beside it; no slot ever
  // moves, so none needs its key again and no two tables are copies.
  CacheVector<SlotTable> tables;
  bool wide = false;  // slots of 64 bits
  std::uint32_t offsetBits = 0;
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
  // The longest key the index holds: every key, unless a longer key than
  // it may read was met and left out.
  std::size_t keysUpTo = SIZE_MAX;
  HashKeys keys;
  bool built = false;
};

// Lays out in `index` an index over `source`, unless its slots would take
// more than `budget` bytes or no memory can be had for them; false then,
// with `index` empty, and after a failed read (recorded).  Given
// `expected` codes, the index holds the lines of those codes only and
// covers no other code (CoversCode); the source is read all the same.
bool BuildNameIndex(NameTable& index, const NameSource& source,
                    std::size_t budget, const CacheLimits& limits,
                    const ExpectedCodes* expected = nullptr);

// Whether a lookup of `code` in the index built in `index` finds what the
// scan finds: every code but those a limited index was not built for and
// those longer than the longest key it holds.
bool CoversCode(const NameTable& index, std::string_view code);

// The slots of all the tables of `index`, and those of them taken.
std::size_t SlotsOf(const NameTable& index, std::size_t& taken);

// Looks `code`, which the index covers, up in an index built over
// `source`; sets `name` when found, and `lineAt`, where given, to the
// offset of the key found (for the empty code, of its line).  False when
// not found, and after a failed read (recorded).
bool LookUpName(const NameTable& index, const NameSource& source,
                std::string_view code, Text& name,
                std::uint64_t* lineAt = nullptr);

// LookUpName in an index built over `content`, bytes in memory: `name` is
// set to a view of the name where it stands there, nothing copied.
bool LookUpNameInPlace(const NameTable& index, std::string_view content,
                       std::string_view code, std::string_view& name);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_NAME_INDEX_H_
