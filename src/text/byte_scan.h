// Finding the first of a few bytes, eight at a time.  The line rule's cut
// of a name file's short lines and the name-line rule's key scan stop at
// one of two or four bytes on every line, a few bytes on: a call of memchr
// for each costs more there than the scan itself.
#ifndef KONVTAL_TEXT_BYTE_SCAN_H_
#define KONVTAL_TEXT_BYTE_SCAN_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace konvtal {

namespace byte_scan {

const std::uint64_t kOnes = 0x0101010101010101u;
const std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

// The eight bytes at `bytes`, the first of them in the lowest byte on
// machines of either byte order (compilers make this one load).
inline std::uint64_t LowFirst8(const char* bytes) {
  unsigned char b[8];
  std::memcpy(b, bytes, 8);
  return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 |
         std::uint64_t{b[2]} << 16 | std::uint64_t{b[3]} << 24 |
         std::uint64_t{b[4]} << 32 | std::uint64_t{b[5]} << 40 |
         std::uint64_t{b[6]} << 48 | std::uint64_t{b[7]} << 56;
}

// The place of the lowest byte of `flags` (not 0, high bits only) whose
// high bit is set: its bit alone, moved to the byte's lowest bit, times a
// constant whose top byte it then makes the place.
inline std::size_t LowestFlagged(std::uint64_t flags) {
  std::uint64_t lowest = flags & (~flags + 1);
  return static_cast<std::size_t>(((lowest >> 7) * 0x0001020304050607u) >>
                                  56);
}

}  // namespace byte_scan

// The place of the first of the `left` bytes at `start` that equals one of
// `Stops` (bytes below 128), or `left` when none does.  Reads no byte past
// the `left` given.
template <char... Stops>
inline std::size_t FirstOf(const char* start, std::size_t left) {
  static_assert(((static_cast<unsigned char>(Stops) < 0x80) && ...),
                "a stop byte below 128");
  // A word's bytes below `bound` are flagged in one test: subtracting it
  // from each byte sets the high bit of those below it, and of none at or
  // above it below 128 (`~word` drops the rest).  A byte that borrows may
  // flag the one after it, never one before, so the lowest flag is a byte
  // below `bound`: a stop, or a byte passed over one at a time (a tab, an
  // LF), where a name line holds few.
  constexpr std::uint64_t bound =
      std::max({static_cast<unsigned char>(Stops)...}) + 1;
  std::size_t at = 0;
  while (at + 8 <= left) {
    std::uint64_t word = byte_scan::LowFirst8(start + at);
    std::uint64_t flags =
        (word - byte_scan::kOnes * bound) & ~word & ~byte_scan::kLow7;
    if (flags == 0) {
      at += 8;
      continue;
    }
    at += byte_scan::LowestFlagged(flags);
    if (((start[at] == Stops) || ...)) return at;
    ++at;
  }
  for (; at < left; ++at)
    if (((start[at] == Stops) || ...)) return at;
  return left;
}

}  // namespace konvtal

#endif  // KONVTAL_TEXT_BYTE_SCAN_H_
