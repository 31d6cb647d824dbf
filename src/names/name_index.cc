#include "names/name_index.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "names/name_line.h"
#include "platform/process.h"
#include "text/line_reading.h"
#include "text/line_rule.h"

namespace konvtal {

namespace {

// The seed of the hash, chosen once a run, so that no name file can aim its
// keys at a few slots.
std::uint64_t RunSeed() {
  static const std::uint64_t seed = [] {
    std::uint64_t value = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    value ^= reinterpret_cast<std::uintptr_t>(&value);
    try {
      std::random_device device;
      value ^= (std::uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
      // The clock and the stack's place alone, where there is no device.
    }
    return value | 1;
  }();
  return seed;
}

std::uint64_t Mix(std::uint64_t value) {
  value ^= value >> 32;
  value *= 0xD6E8FEB86659FD93u;
  value ^= value >> 32;
  value *= 0xD6E8FEB86659FD93u;
  value ^= value >> 32;
  return value;
}

std::uint64_t Word8(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

std::uint64_t Word4(const char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

// A seeded hash of a key.  A key of up to 16 bytes, as nearly every key is,
// takes two loads that may overlap and one multiplication before the mix;
// a longer one takes one multiplication for every eight bytes.  The length
// is mixed in, so keys that the overlapping loads read alike differ.
// Inlined where it is called for every line of the build.
__attribute__((always_inline)) inline std::uint64_t HashKey(
    std::string_view key, std::uint64_t seed) {
  const char* bytes = key.data();
  std::size_t size = key.size();
  std::uint64_t hash = seed ^ (size * 0x9E3779B97F4A7C15u);
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (size > 16) {
    std::size_t at = 0;
    for (; at + 8 < size; at += 8) {
      hash = (hash ^ Word8(bytes + at)) * 0xFF51AFD7ED558CCDu;
      hash ^= hash >> 29;
    }
    first = Word8(bytes + size - 8);
  } else if (size >= 8) {
    first = Word8(bytes);
    last = Word8(bytes + size - 8);
  } else if (size >= 4) {
    first = Word4(bytes);
    last = Word4(bytes + size - 4);
  } else if (size > 0) {
    first = static_cast<unsigned char>(bytes[0]) |
            std::uint64_t{static_cast<unsigned char>(bytes[size / 2])} << 8 |
            std::uint64_t{static_cast<unsigned char>(bytes[size - 1])} << 16;
  }
  hash = (hash ^ first) * 0xFF51AFD7ED558CCDu;
  return Mix(hash ^ (last * 0xC4CEB9FE1A85EC53u) ^ (last >> 31));
}

// The fewest bits that hold every entry's offset of a source of `size`
// bytes: offsets one higher, up to the size.
std::uint32_t OffsetBitsFor(std::uint64_t size) {
  std::uint32_t bits = 1;
  while (bits < 64 && (size >> bits) != 0) ++bits;
  return bits;
}

// The lines of a source with their offsets.  From memory they are views
// into the content; from a file they come through a block that moves on,
// and grows to hold a line longer than itself.
struct SourceLines {
  const NameSource* source;
  std::size_t blockSize;
  CacheVector<char> block;
  std::string_view window;  // bytes from `windowOffset` of the source
  std::uint64_t windowOffset = 0;
  std::size_t pos = 0;  // in `window`
  bool atEnd = false;   // nothing more to read
};

void StartLines(SourceLines& lines, const NameSource& source,
                std::size_t blockSize) {
  lines.source = &source;
  lines.blockSize = blockSize < 16 ? 16 : blockSize;
  if (source.file == nullptr) {
    lines.window = source.content;
    lines.pos = ByteOrderMarkIn(source.content);
    lines.atEnd = true;
  }
}

// Moves the unread bytes to the front of the block, growing it when they
// fill it, and reads more.  False after a failed read (recorded); throws
// std::bad_alloc where the block cannot grow.
bool ReadMore(SourceLines& lines) {
  std::size_t kept = lines.window.size() - lines.pos;
  // Where the unread bytes lie in the block, asked before it may move.
  std::size_t from =
      kept == 0 ? 0
                : static_cast<std::size_t>(lines.window.data() + lines.pos -
                                           lines.block.data());
  if (lines.block.empty())
    lines.block.resize(lines.blockSize);
  else if (kept == lines.block.size())
    lines.block.resize(2 * kept);  // `from` is 0: the line fills the block
  if (kept > 0 && from > 0)
    std::memmove(lines.block.data(), lines.block.data() + from, kept);
  lines.windowOffset += lines.pos;
  lines.pos = 0;
  std::size_t got = 0;
  if (!ReadBytesAt(*lines.source->file, lines.windowOffset + kept,
                   lines.block.data() + kept, lines.block.size() - kept, got))
    return false;
  lines.window = std::string_view(lines.block.data(), kept + got);
  lines.atEnd = got == 0;
  // Until the first line of the file has started, its first bytes may
  // still show a byte-order mark, however few of them a read handed out.
  if (lines.windowOffset == 0) lines.pos = ByteOrderMarkIn(lines.window);
  return true;
}

enum class NextLine { kLine, kReadMore, kEnd };

// The next line of `lines` and its key, cut in one pass, with its offset;
// kReadMore when its end is not at hand yet.  Inlined in the build's loop.
__attribute__((always_inline)) inline NextLine NextSourceLine(
    SourceLines& lines, KeyedLine& keyed, std::uint64_t& offset) {
  std::size_t left = lines.window.size() - lines.pos;
  if (left == 0) return lines.atEnd ? NextLine::kEnd : NextLine::kReadMore;
  const char* start = lines.window.data() + lines.pos;
  if (*start == kSUB) return NextLine::kEnd;
  keyed = CutKeyedLine(start, left);
  // A line that may go on (or whose CR may be followed by its LF) in bytes
  // not read yet is cut again once they are.
  if (!lines.atEnd && (keyed.cut.stop == LineStop::kBytesEnd ||
                       keyed.cut.stop == LineStop::kCrAtBytesEnd))
    return NextLine::kReadMore;
  offset = lines.windowOffset + lines.pos;
  lines.pos += keyed.cut.span + LineEndLength(keyed.cut.stop);
  return NextLine::kLine;
}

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
    if (!ReadBytesAt(file, offset + had, &buffer[had], step, got)) return false;
    buffer.resize(had + got);
    keyed = CutKeyedLine(buffer.data(), buffer.size());
    if (got == 0 || keyed.cut.stop != LineStop::kBytesEnd ||
        (keyOnly && !keyed.key.empty()))
      return true;
    if (step < (std::size_t{1} << 20)) step *= 2;
  }
}

// The line at `offset` of `source` and its key, cut in memory where
// `window` (bytes of a source file from `windowOffset`) holds it, read from
// the file otherwise (with `keyOnly` only as far as its key is known).
// False after a failed read.
bool KeyedLineIn(const NameSource& source, std::string_view window,
                 std::uint64_t windowOffset, std::uint64_t offset, bool keyOnly,
                 Text& buffer, KeyedLine& keyed) {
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

// Sets `name` to the name of the line at `offset`, `keyed` its cut as far
// as its key at least, reading the rest of a line in the file first.
// False after a failed read.
bool TakeNameAt(const NameSource& source, std::uint64_t offset,
                KeyedLine& keyed, Text& buffer, Text& name) {
  if (source.file != nullptr && keyed.cut.stop == LineStop::kBytesEnd &&
      !ReadLineAt(*source.file, offset, false, buffer, keyed))
    return false;
  const char* line =
      source.file == nullptr ? source.content.data() + offset : buffer.data();
  name.assign(NameOfKeyedLine(line, keyed));
  return true;
}

// The line at `offset` of `source` and its key; from memory when `lines`
// still holds it.  False after a failed read.
bool KeyedLineAt(const NameSource& source, const SourceLines* lines,
                 std::uint64_t offset, bool keyOnly, Text& buffer,
                 KeyedLine& keyed) {
  if (lines == nullptr || source.file == nullptr)
    return KeyedLineIn(source, std::string_view(), 0, offset, keyOnly, buffer,
                       keyed);
  return KeyedLineIn(source, lines->window, lines->windowOffset, offset,
                     keyOnly, buffer, keyed);
}

// The table being laid out, over entries of one width.
template <typename Entry>
struct Layout {
  CacheVector<Entry>& slots;
  std::size_t count;
  std::uint32_t offsetBits;
  Entry offsetMask;
  // Slots taken, and how many may be before the table counts as too small.
  std::size_t filled = 0;
  std::size_t mostFilled = 0;
  // The key last found on an earlier line, and its hash: the lines of a key
  // repeated one after another are passed over without a read.
  std::string repeatedKey;
  std::uint64_t repeatedHash = 0;
};

// A probe compares keys only once it has met this many entries whose
// fingerprint is its own: until then a line takes a slot even if its key
// has one, which costs a slot and never a wrong answer (the first line of
// a key lies first along its probe).  So no ordinary name file reads a line
// again while its index is built, and no key takes more than this many
// slots.
const int kMatchesBeforeComparing = 4;

std::size_t HomeSlot(std::uint64_t hash, std::size_t count) {
  return static_cast<std::size_t>(((hash >> 32) * count) >> 32);
}

// Mixes a hash once more for the bit of the expected codes' filter, so that
// it does not follow the slot the hash gives.
const std::uint64_t kBitsMultiplier = 0x9E3779B97F4A7C15u;

// The expected code numbered `at` (from 0) of `expected`.
std::string_view ExpectedCodeAt(const ExpectedCodes& expected, std::size_t at) {
  std::size_t start = at == 0 ? 0 : expected.ends[at - 1];
  return std::string_view(expected.bytes.data() + start,
                          expected.ends[at] - start);
}

// Lays out the slots of the codes `expected` in `index` by their hashes
// (the upper half places a code, the lower one stands beside its number),
// twice as many slots as codes, so that a probe for a key that is not one
// of them meets an empty slot after a step or two.
void LayOutExpected(NameTable& index, const ExpectedCodes& expected) {
  index.expected.bytes = expected.bytes;
  index.expected.ends = expected.ends;
  std::size_t count = expected.ends.size();
  index.expectedSlots.assign(2 * count + 1, 0);
  // At least 32 bits for each code: a key not expected finds its bit set
  // once in 32 times at most.
  std::uint32_t bits = 6;
  while (bits < 40 && (std::uint64_t{1} << bits) < 32 * std::uint64_t{count})
    ++bits;
  index.expectedBits.assign(std::size_t{1} << (bits - 6), 0);
  index.expectedBitsShift = 64 - bits;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t hash = HashKey(ExpectedCodeAt(expected, i), index.seed);
    std::size_t at = HomeSlot(hash, index.expectedSlots.size());
    while (index.expectedSlots[at] != 0)
      at = at + 1 == index.expectedSlots.size() ? 0 : at + 1;
    index.expectedSlots[at] = (hash << 32) | (i + 1);
    std::uint64_t bit = (hash * kBitsMultiplier) >> index.expectedBitsShift;
    index.expectedBits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
}

// Whether `key`, of hash `hash`, is one of the codes a limited index was
// built for.  Inlined where every line of the build asks.
__attribute__((always_inline)) inline bool IsExpected(const NameTable& index,
                                                      std::uint64_t hash,
                                                      std::string_view key) {
  std::uint64_t bit = (hash * kBitsMultiplier) >> index.expectedBitsShift;
  if ((index.expectedBits[bit >> 6] & (std::uint64_t{1} << (bit & 63))) == 0)
    return false;
  const CacheVector<std::uint64_t>& slots = index.expectedSlots;
  const std::uint64_t fingerprint = hash << 32;
  for (std::size_t at = HomeSlot(hash, slots.size()); slots[at] != 0;
       at = at + 1 == slots.size() ? 0 : at + 1) {
    if ((slots[at] & ~std::uint64_t{0xFFFFFFFFu}) == fingerprint &&
        ExpectedCodeAt(index.expected, (slots[at] & 0xFFFFFFFFu) - 1) == key)
      return true;
  }
  return false;
}

// The low `offsetBits` bits of an entry hold its line's offset, one higher;
// those above, as many as there are, a fingerprint of its key.
template <typename Entry>
Entry OffsetMaskFor(std::uint32_t offsetBits) {
  if (offsetBits >= 8 * sizeof(Entry)) return static_cast<Entry>(~Entry{0});
  return static_cast<Entry>((Entry{1} << offsetBits) - 1);
}

template <typename Entry>
Entry FingerprintOf(std::uint64_t hash, std::uint32_t offsetBits) {
  return static_cast<Entry>(((hash & 0xFFFFFFFFu) << offsetBits) &
                            ~std::uint64_t{OffsetMaskFor<Entry>(offsetBits)});
}

// A keyed line waiting for its slot.
struct Pending {
  std::uint64_t hash;
  std::uint64_t offset;
  std::string_view key;  // into the lines' window
};

// The keyed lines whose slots are claimed together.
struct Batch {
  CacheVector<Pending> lines;
  std::size_t size = 0;
};

// Gives each line of the batch, in file order, the first free slot from its
// own, unless a line with its key has one already.  False after a failed
// read.
template <typename Entry>
bool ClaimSlots(Layout<Entry>& layout, const NameSource& source,
                const SourceLines& lines, Batch& batch, Text& buffer) {
  Entry fingerprintMask = static_cast<Entry>(~layout.offsetMask);
  for (std::size_t i = 0; i < batch.size; ++i) {
    const Pending& line = batch.lines[i];
    Entry fingerprint = FingerprintOf<Entry>(line.hash, layout.offsetBits);
    if (line.hash == layout.repeatedHash && line.key == layout.repeatedKey)
      continue;
    std::size_t at = HomeSlot(line.hash, layout.count);
    bool repeated = false;
    int matches = 0;
    while (layout.slots[at] != 0) {
      Entry entry = layout.slots[at];
      if ((entry & fingerprintMask) == fingerprint &&
          ++matches >= kMatchesBeforeComparing) {
        KeyedLine earlier;
        if (!KeyedLineAt(source, &lines, (entry & layout.offsetMask) - 1, true,
                         buffer, earlier))
          return false;
        if (earlier.key == line.key) {
          repeated = true;
          layout.repeatedKey.assign(line.key);
          layout.repeatedHash = line.hash;
          break;
        }
      }
      at = at + 1 == layout.count ? 0 : at + 1;
    }
    if (!repeated) {
      layout.slots[at] = static_cast<Entry>(line.offset + 1) | fingerprint;
      ++layout.filled;
    }
  }
  batch.size = 0;
  return true;
}

// The stripes of a source whose first bytes estimate its keyed lines.
const std::size_t kStripes = 16;

// The keyed lines of a source of `size` bytes as its samples show them: in
// each of `stripes` stripes of equal length (the last one to the end) an
// estimate from the lines that start in the stripe's first bytes.
struct KeyedEstimate {
  std::uint64_t size = 0;
  std::uint64_t stripes = 1;
  std::uint64_t keyed[kStripes] = {};
};

// `value`, not negative, to the nearest whole number.
std::uint64_t Rounded(double value) {
  return static_cast<std::uint64_t>(std::llround(value));
}

// The keyed lines `estimate` gives the bytes from `from` to `to`, each
// stripe's share in proportion to the bytes of it that they hold.
std::uint64_t KeyedBetween(const KeyedEstimate& estimate, std::uint64_t from,
                           std::uint64_t to) {
  std::uint64_t stripe = estimate.size / estimate.stripes;
  double keyed = 0;
  for (std::uint64_t i = 0; i < estimate.stripes; ++i) {
    std::uint64_t start = stripe * i;
    std::uint64_t end =
        i + 1 == estimate.stripes ? estimate.size : start + stripe;
    std::uint64_t low = std::max(start, from);
    std::uint64_t high = std::min(end, to);
    if (high > low)
      keyed +=
          static_cast<double>(estimate.keyed[i]) *
          (static_cast<double>(high - low) / static_cast<double>(end - start));
  }
  return Rounded(keyed);
}

// Estimates the lines of a source of `size` bytes that have a key from its
// first `sampleBytes` of each of kStripes stripes (all of it, when that is
// no more): the keyed lines that start there, in proportion to the bytes
// looked at.  Lines without a key (blank ones, comments, CRs alone) count
// for nothing, and no stripe counts more than its bytes allow (a keyed line
// takes three bytes at least).  False after a failed read.
bool EstimateKeyedLines(const NameSource& source, std::uint64_t size,
                        std::size_t sampleBytes, KeyedEstimate& estimate) {
  if (sampleBytes < 16) sampleBytes = 16;
  estimate = KeyedEstimate();
  estimate.size = size;
  estimate.stripes = kStripes;
  if (size <= kStripes * sampleBytes) {
    estimate.stripes = 1;
    sampleBytes = static_cast<std::size_t>(size);
  }
  CacheVector<char> block(source.file != nullptr ? sampleBytes : 0);
  std::uint64_t stripe = size / estimate.stripes;
  for (std::uint64_t i = 0; i < estimate.stripes; ++i) {
    std::uint64_t at = stripe * i;
    std::uint64_t length = i + 1 == estimate.stripes ? size - at : stripe;
    std::string_view bytes;
    if (source.file == nullptr) {
      bytes = source.content.substr(static_cast<std::size_t>(at), sampleBytes);
    } else if (!block.empty()) {
      std::size_t got = 0;
      if (!ReadBytesAt(*source.file, at, block.data(), block.size(), got))
        return false;
      bytes = std::string_view(block.data(), got);
    }
    if (bytes.empty()) continue;
    // A stripe that starts within a line counts the lines that start after
    // it: each line counts where it starts, the last one of the sample if
    // its key is at hand.
    std::size_t pos = 0;
    if (at > 0) {
      std::size_t cr = bytes.find(kCR);
      pos = cr == std::string_view::npos ? bytes.size() : cr + 1;
      if (pos < bytes.size() && bytes[pos] == kLF) ++pos;
    }
    std::uint64_t met = 0;
    while (pos < bytes.size() && bytes[pos] != kSUB) {
      KeyedLine line = CutKeyedLine(bytes.data() + pos, bytes.size() - pos);
      if (!line.key.empty()) ++met;
      if (line.cut.stop != LineStop::kCrLf && line.cut.stop != LineStop::kCr)
        break;
      pos += line.cut.span + LineEndLength(line.cut.stop);
    }
    double keyed =
        static_cast<double>(met) *
        (static_cast<double>(length) / static_cast<double>(bytes.size()));
    estimate.keyed[i] = std::min(Rounded(keyed), length / 3 + 1);
  }
  return true;
}

enum class LaidOut { kDone, kTooSmall, kFailed };

// Lays out the slots over entries of one width, in one pass over the
// source.  kTooSmall, with `reached` the offset read up to and `keyedMet`
// the keyed lines met before it, when the table fills beyond what keeps
// its probes short; kFailed when the source grew beyond what its entries
// can hold, or a read failed.
template <typename Entry>
LaidOut LayOut(Layout<Entry>& layout, NameTable& index,
               const NameSource& source, const CacheLimits& limits,
               Batch& batch, std::uint64_t& reached, std::uint64_t& keyedMet) {
  SourceLines lines;
  StartLines(lines, source, limits.buildBlock);
  Text buffer;
  KeyedLine keyed;
  std::uint64_t offset = 0;
  keyedMet = 0;
  const bool limited = !index.expectedSlots.empty();
  for (;;) {
    NextLine next = NextSourceLine(lines, keyed, offset);
    // The keys of a batch are views into the window: its lines claim their
    // slots before it moves on.
    if (next != NextLine::kLine || batch.size == batch.lines.size()) {
      if (layout.filled + batch.size > layout.mostFilled) {
        reached = lines.windowOffset + lines.pos;
        return LaidOut::kTooSmall;
      }
      if (!ClaimSlots(layout, source, lines, batch, buffer))
        return LaidOut::kFailed;
    }
    if (next == NextLine::kEnd) return LaidOut::kDone;
    if (next == NextLine::kReadMore) {
      if (!ReadMore(lines)) return LaidOut::kFailed;
      continue;
    }
    // A file that grew since its size was asked could have lines beyond
    // the offsets' bits.
    if (offset + 1 > layout.offsetMask) return LaidOut::kFailed;
    if (keyed.key.empty()) {
      if (index.emptyKeyLine == 0) index.emptyKeyLine = offset + 1;
      continue;
    }
    ++keyedMet;
    std::uint64_t hash = HashKey(keyed.key, index.seed);
    if (limited && !IsExpected(index, hash, keyed.key)) continue;
    Pending& line = batch.lines[batch.size++];
    line.hash = hash;
    line.offset = offset;
    line.key = keyed.key;
    // Slots are claimed a batch at a time, their memory asked for ahead:
    // in a large table nearly every claim would otherwise wait for it.
    __builtin_prefetch(&layout.slots[HomeSlot(line.hash, layout.count)], 1);
  }
}

// The slots for `keyed` keyed lines: at most two thirds of them are taken,
// which keeps probes short.
std::uint64_t SlotsFor(std::uint64_t keyed) { return keyed + keyed / 2 + 1; }

// Lays out the slots over entries of one width, starting from a table
// sized by `estimate`; one that turns out too small is given up and laid
// out again, larger, sized by the keyed lines met so far and what the
// estimate gives the bytes after them.  False when the table would take
// more than `budget` bytes, or LayOut failed.
template <typename Entry>
bool BuildSlots(CacheVector<Entry>& slots, NameTable& index,
                const NameSource& source, const KeyedEstimate& estimate,
                std::size_t budget, const CacheLimits& limits) {
  std::uint64_t size = estimate.size;
  std::uint64_t keyed = KeyedBetween(estimate, 0, size);
  Batch batch;
  std::size_t batchSize = std::max<std::size_t>(limits.buildBatch, 1);
  batch.lines.resize(batchSize);
  for (;;) {
    std::uint64_t count = SlotsFor(keyed);
    if (count >= (std::uint64_t{1} << 32) || count > budget / sizeof(Entry))
      return false;
    std::size_t slotCount = static_cast<std::size_t>(count);
    // The memory is asked for first and filled after: only memory not yet
    // touched can get large pages.
    slots.reserve(slotCount);
    os::PreferLargePages(slots.data(), slots.capacity() * sizeof(Entry));
    slots.assign(slotCount, 0);
    // Up to four fifths taken, where the estimate was short.
    Layout<Entry> layout{slots,
                         slotCount,
                         index.offsetBits,
                         OffsetMaskFor<Entry>(index.offsetBits),
                         0,
                         slotCount - slotCount / 5 - 1,
                         std::string(),
                         0};
    index.emptyKeyLine = 0;
    std::uint64_t reached = 0;
    std::uint64_t met = 0;
    LaidOut laidOut =
        LayOut(layout, index, source, limits, batch, reached, met);
    if (laidOut != LaidOut::kTooSmall) return laidOut == LaidOut::kDone;
    // The keyed lines met so far, and those the samples show after them,
    // as many times more as the samples showed too few before; but no more
    // than the bytes after them allow, and at least half as many again as
    // before, so that the table grows.
    std::uint64_t upTo = std::min(reached, size);
    std::uint64_t left = size - upTo;
    double shown = static_cast<double>(KeyedBetween(estimate, 0, upTo));
    double more = static_cast<double>(KeyedBetween(estimate, upTo, size));
    if (static_cast<double>(met) > shown && shown > 0)
      more *= static_cast<double>(met) / shown;
    std::uint64_t after = std::min(Rounded(more), left / 3 + 1);
    keyed = std::max(met + after, keyed + keyed / 2 + batchSize);
    slots = CacheVector<Entry>();  // freed before the larger one is asked for
    batch.size = 0;
  }
}

// Notes where the key and the name of the line at `offset` of the bytes in
// memory lie, cut as `keyed`, for the slot `at`; a line too long for a
// place's fields is left to be cut at every lookup.
void NotePlace(NameTable& index, std::size_t at, const NameSource& source,
               std::uint64_t offset, const KeyedLine& keyed) {
  const char* line = source.content.data() + offset;
  std::string_view name = NameOfKeyedLine(line, keyed);
  std::size_t keyStart = static_cast<std::size_t>(keyed.key.data() - line);
  std::size_t nameStart = static_cast<std::size_t>(name.data() - line);
  const std::size_t kMost = UINT16_MAX;
  if (keyStart + keyed.key.size() > kMost || nameStart + name.size() > kMost)
    return;
  index.noted[at] = NotedPlace{static_cast<std::uint16_t>(keyStart),
                               static_cast<std::uint16_t>(keyed.key.size()),
                               static_cast<std::uint16_t>(nameStart),
                               static_cast<std::uint16_t>(name.size())};
}

template <typename Entry>
bool LookUpIn(const CacheVector<Entry>& slots, NameTable& index,
              const NameSource& source, std::string_view code, Text& name) {
  std::size_t count = slots.size();
  Entry offsetMask = OffsetMaskFor<Entry>(index.offsetBits);
  Entry fingerprintMask = static_cast<Entry>(~offsetMask);
  std::uint64_t hash = HashKey(code, index.seed);
  Entry fingerprint = FingerprintOf<Entry>(hash, index.offsetBits);
  bool noting = !index.noted.empty();
  Text buffer;
  for (std::size_t at = HomeSlot(hash, count); slots[at] != 0;
       at = at + 1 == count ? 0 : at + 1) {
    if ((slots[at] & fingerprintMask) != fingerprint) continue;
    std::uint64_t offset = (slots[at] & offsetMask) - 1;
    if (noting && index.noted[at].keyLength != 0) {
      const NotedPlace& place = index.noted[at];
      const char* line = source.content.data() + offset;
      if (code.size() != place.keyLength ||
          std::memcmp(line + place.keyStart, code.data(), code.size()) != 0)
        continue;
      name.assign(std::string_view(line + place.nameStart, place.nameLength));
      return true;
    }
    KeyedLine keyed;
    if (!KeyedLineAt(source, nullptr, offset, true, buffer, keyed))
      return false;
    if (noting) NotePlace(index, at, source, offset, keyed);
    if (keyed.key != code) continue;
    return TakeNameAt(source, offset, keyed, buffer, name);
  }
  return false;
}

}  // namespace

bool BuildNameIndex(NameTable& index, const NameSource& source,
                    std::size_t budget, const CacheLimits& limits,
                    const ExpectedCodes* expected) {
  index = NameTable();
  index.seed = limits.hashSeed != 0 ? limits.hashSeed : RunSeed();
  bool built = false;
  try {
    std::uint64_t size = source.content.size();
    bool sized = true;
    if (source.file != nullptr) {
      os::FileIdentity identity = os::IdentityOf(HandleOf(*source.file));
      sized = identity.valid;
      size = identity.size;
    }
    KeyedEstimate estimate;
    if (sized &&
        EstimateKeyedLines(source, size, limits.sampleBytes, estimate)) {
      if (expected != nullptr && !expected->ends.empty()) {
        LayOutExpected(index, *expected);
        // Each code takes a few slots at most (kMatchesBeforeComparing): a
        // table sized for that never fills.
        std::uint64_t most =
            kMatchesBeforeComparing * std::uint64_t{expected->ends.size()};
        if (KeyedBetween(estimate, 0, size) > most) {
          estimate = KeyedEstimate();
          estimate.size = size;
          estimate.keyed[0] = most;
        }
      }
      index.offsetBits = OffsetBitsFor(size);
      if (size >= limits.wideOffsets)
        built = BuildSlots(index.wide, index, source, estimate, budget, limits);
      else if (index.offsetBits <= 32)
        built =
            BuildSlots(index.narrow, index, source, estimate, budget, limits);
    }
  } catch (const std::bad_alloc&) {
    built = false;  // the index is only a cache: the file is read instead
  }
  // The places are noted only over bytes in memory, where a lookup reads
  // its line without a call to the system, and only within the budget.
  std::size_t slotCount =
      index.wide.empty() ? index.narrow.size() : index.wide.size();
  std::size_t slotBytes = index.wide.empty()
                              ? slotCount * sizeof(std::uint32_t)
                              : slotCount * sizeof(std::uint64_t);
  if (built && source.file == nullptr && slotCount <= limits.notedSlots &&
      slotBytes <= budget &&
      slotCount <= (budget - slotBytes) / sizeof(NotedPlace)) {
    try {
      index.noted.resize(slotCount);
    } catch (const std::bad_alloc&) {
      index.noted = CacheVector<NotedPlace>();  // lookups cut every line
    }
  }
  std::uint64_t seed = index.seed;
  if (!built) index = NameTable();
  index.seed = seed;
  index.built = built;
  return built;
}

bool CoversCode(const NameTable& index, std::string_view code) {
  return index.expectedSlots.empty() || code.empty() ||
         IsExpected(index, HashKey(code, index.seed), code);
}

void AddExpectedCode(ExpectedCodes& expected, std::string_view code) {
  if (code.size() > UINT32_MAX - expected.bytes.size()) throw std::bad_alloc();
  expected.bytes.insert(expected.bytes.end(), code.begin(), code.end());
  expected.ends.push_back(static_cast<std::uint32_t>(expected.bytes.size()));
}

bool LookUpName(NameTable& index, const NameSource& source,
                std::string_view code, Text& name) {
  if (!index.built) return false;
  if (code.empty()) {
    if (index.emptyKeyLine == 0) return false;
    Text buffer;
    KeyedLine keyed;
    return KeyedLineAt(source, nullptr, index.emptyKeyLine - 1, false, buffer,
                       keyed) &&
           TakeNameAt(source, index.emptyKeyLine - 1, keyed, buffer, name);
  }
  if (!index.wide.empty())
    return LookUpIn(index.wide, index, source, code, name);
  return LookUpIn(index.narrow, index, source, code, name);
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
