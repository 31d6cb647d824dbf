// FoundNames: what the lookups into a name file served at offsets found,
// the name of each code looked up or that no line has it, kept for the
// copy (kept_copy.h) that served them.  While that copy is trusted its id
// stands for the file's bytes, so a code looked up again has the outcome
// it had, and the lookup needs no read of the file: neither the first
// bytes its end test asks for, nor the keys the index reads, nor the line
// of the name.  A change of the file gives a new copy, and what was found
// in the one before is forgotten.  So is the answer of the end test
// that every lookup makes first, at the file's first bytes: an empty file,
// or one whose first line is its end, is the same for the whole copy.
//
// Its bounds (CacheLimits, kept_copy.h): at most foundSlots slots of 24
// bytes, half of them taken at most, and foundBytes bytes of codes and
// names; an outcome whose code and
// name take more than a sixty-fourth of foundBytes is not kept.  Where a
// new outcome finds no room, every outcome kept is forgotten and the cache
// fills again.  A code is looked for along at most kFoundProbes slots, and
// not kept where those are taken, so no choice of codes makes a lookup
// slow.  Memory it cannot have (std::bad_alloc) leaves it empty.
#ifndef KONVTAL_NAMES_FOUND_NAMES_H_
#define KONVTAL_NAMES_FOUND_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "names/cache_memory.h"
#include "names/kept_copy.h"
#include "text/text.h"

namespace konvtal {

// The slots a code's outcome may take, from the one its hash gives.
const std::size_t kFoundProbes = 8;

struct FoundSlot {
  std::uint64_t hash = 0;      // of its code, never 0; 0: free
  std::uint32_t at = 0;        // where its code and then its name lie
  std::uint32_t codeSize = 0;
  std::uint32_t nameSize = 0;  // kNoName: no line has the code
};

struct FoundNames {
  std::uint64_t copyId = 0;  // the copy they were found in, 0: none
  CacheVector<FoundSlot> slots;
  CacheVector<char> bytes;   // codes and names end to end
  std::size_t taken = 0;
  // The end test at the copy's first byte was made: its answer.
  bool startKnown = false;
  bool startsAtEnd = false;
};

// Keeps `found` for the copy `copyId`: what was found in another copy,
// the end test at its start too, is forgotten.
void FoundInCopy(FoundNames& found, std::uint64_t copyId);

// True when `found` holds the outcome of `code`: then `isNamed` tells
// whether a line has it, and `name` is set to that line's name, a view of
// it where `found` keeps it, valid until the next KeepFound or FoundInCopy.
bool RecallFound(const FoundNames& found, std::string_view code, bool& isNamed,
                 std::string_view& name);

// Keeps the outcome of `code`: `name` when `isNamed`, otherwise that no
// line has it; within the bounds of `limits` (above).
void KeepFound(FoundNames& found, const CacheLimits& limits,
               std::string_view code, bool isNamed, std::string_view name);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_FOUND_NAMES_H_
