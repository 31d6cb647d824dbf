#include "names/name_index.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "names/name_line.h"
#include "names/name_lookup.h"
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

// A seeded hash of a key, eight bytes at a time: one multiplication a word
// and a full mix at the end.
std::uint64_t HashKey(std::string_view key, std::uint64_t seed) {
  std::uint64_t hash = seed ^ (key.size() * 0x9E3779B97F4A7C15u);
  std::size_t at = 0;
  for (; at + 8 <= key.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, key.data() + at, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 29;
  }
  if (at < key.size()) {
    std::uint64_t word = 0;
    for (std::size_t shift = 0; at < key.size(); ++at, shift += 8)
      word |= std::uint64_t{static_cast<unsigned char>(key[at])} << shift;
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
  }
  return Mix(hash);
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
// kReadMore when its end is not at hand yet.
NextLine NextSourceLine(SourceLines& lines, KeyedLine& keyed,
                        std::uint64_t& offset) {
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

// Gives each pending line the first free slot from its own, in file
// order, unless a line with its key has one already.  False after a failed
// read.
template <typename Entry>
bool ClaimSlots(Layout<Entry>& layout, const NameSource& source,
                const SourceLines& lines, const Pending* pending,
                std::size_t batched, Text& buffer) {
  Entry fingerprintMask = static_cast<Entry>(~layout.offsetMask);
  for (std::size_t i = 0; i < batched; ++i) {
    const Pending& line = pending[i];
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
    if (!repeated)
      layout.slots[at] = static_cast<Entry>(line.offset + 1) | fingerprint;
  }
  return true;
}

// An upper bound of the lines of `source` that have a key, and its size,
// counted eight bytes at a time: a keyed line holds a blank (the one that
// ends its key) and a line end (but the last line), and takes three bytes
// at least.  False after a failed read.
bool BoundKeyedLines(const NameSource& source, std::size_t blockSize,
                     std::uint64_t& keyed, std::uint64_t& size) {
  std::uint64_t lineEnds = 0;
  std::uint64_t blanks = 0;
  size = 0;
  if (source.file == nullptr) {
    lineEnds = LineEndsIn(source.content);
    blanks = BytesIn(source.content, ' ');
    size = source.content.size();
  } else {
    CacheVector<char> block(blockSize);
    for (;;) {
      std::size_t got = 0;
      if (!ReadBytesAt(*source.file, size, block.data(), block.size(), got))
        return false;
      if (got == 0) break;
      std::string_view bytes(block.data(), got);
      lineEnds += LineEndsIn(bytes);
      blanks += BytesIn(bytes, ' ');
      size += got;
    }
  }
  keyed = std::min(std::min(lineEnds + 1, blanks), size / 3 + 1);
  return true;
}

// Lays out the slots over entries of one width, the table's size known.
// False when the source changed since it was counted, or a read failed.
template <typename Entry>
bool LayOut(Layout<Entry>& layout, NameTable& index, const NameSource& source,
            std::size_t blockSize) {
  SourceLines lines;
  StartLines(lines, source, blockSize);
  const std::size_t kBatch = 32;
  Pending pending[kBatch];
  std::size_t batched = 0;
  std::size_t taken = 0;
  Text buffer;
  KeyedLine keyed;
  std::uint64_t offset = 0;
  for (;;) {
    NextLine next = NextSourceLine(lines, keyed, offset);
    if (next == NextLine::kEnd) break;
    if (next == NextLine::kReadMore) {
      // The pending keys are views into the window that moves on.
      if (!ClaimSlots(layout, source, lines, pending, batched, buffer))
        return false;
      batched = 0;
      if (!ReadMore(lines)) return false;
      continue;
    }
    // A file that grew since it was counted could have lines beyond the
    // offsets' bits, or fill the table.
    if (offset + 1 > layout.offsetMask) return false;
    if (keyed.key.empty()) {
      if (index.emptyKeyLine == 0) index.emptyKeyLine = offset + 1;
      continue;
    }
    if (++taken >= layout.count) return false;
    Pending& line = pending[batched];
    line.hash = HashKey(keyed.key, index.seed);
    line.offset = offset;
    line.key = keyed.key;
    // Slots are claimed a batch at a time, their memory asked for ahead:
    // in a large table nearly every claim would otherwise wait for it.
    __builtin_prefetch(&layout.slots[HomeSlot(line.hash, layout.count)],
                       1);
    if (++batched == kBatch) {
      if (!ClaimSlots(layout, source, lines, pending, batched, buffer))
        return false;
      batched = 0;
    }
  }
  return ClaimSlots(layout, source, lines, pending, batched, buffer);
}

template <typename Entry>
bool BuildSlots(CacheVector<Entry>& slots, NameTable& index,
                const NameSource& source, std::uint64_t keyed,
                std::size_t budget, std::size_t blockSize) {
  // At most two thirds of the slots are taken, which keeps probes short.
  std::uint64_t count = keyed + keyed / 2 + 1;
  if (count >= (std::uint64_t{1} << 32) || count > budget / sizeof(Entry))
    return false;
  std::size_t size = static_cast<std::size_t>(count);
  // The memory is asked for first and filled after: only memory not yet
  // touched can get large pages.
  slots.reserve(size);
  os::PreferLargePages(slots.data(), slots.capacity() * sizeof(Entry));
  slots.assign(size, 0);
  Layout<Entry> layout{slots, size, index.offsetBits,
                       OffsetMaskFor<Entry>(index.offsetBits), std::string(),
                       0};
  return LayOut(layout, index, source, blockSize);
}

template <typename Entry>
bool LookUpIn(const CacheVector<Entry>& slots, const NameTable& index,
              const NameSource& source, std::string_view code, Text& name) {
  std::size_t count = slots.size();
  Entry offsetMask = OffsetMaskFor<Entry>(index.offsetBits);
  Entry fingerprintMask = static_cast<Entry>(~offsetMask);
  std::uint64_t hash = HashKey(code, index.seed);
  Entry fingerprint = FingerprintOf<Entry>(hash, index.offsetBits);
  Text buffer;
  for (std::size_t at = HomeSlot(hash, count); slots[at] != 0;
       at = at + 1 == count ? 0 : at + 1) {
    if ((slots[at] & fingerprintMask) != fingerprint) continue;
    std::uint64_t offset = (slots[at] & offsetMask) - 1;
    KeyedLine keyed;
    if (!KeyedLineAt(source, nullptr, offset, true, buffer, keyed))
      return false;
    if (keyed.key != code) continue;
    return TakeNameAt(source, offset, keyed, buffer, name);
  }
  return false;
}

}  // namespace

bool BuildNameIndex(NameTable& index, const NameSource& source,
                    std::size_t budget, const CacheLimits& limits) {
  index = NameTable();
  index.seed = limits.hashSeed != 0 ? limits.hashSeed : RunSeed();
  std::uint64_t keyed = 0;
  std::uint64_t size = 0;
  bool built = false;
  try {
    if (!BoundKeyedLines(source, limits.buildBlock, keyed, size)) return false;
    index.offsetBits = OffsetBitsFor(size);
    if (size >= limits.wideOffsets)
      built = BuildSlots(index.wide, index, source, keyed, budget,
                         limits.buildBlock);
    else if (index.offsetBits <= 32)
      built = BuildSlots(index.narrow, index, source, keyed, budget,
                         limits.buildBlock);
  } catch (const std::bad_alloc&) {
    built = false;  // the index is only a cache: the file is read instead
  }
  std::uint64_t seed = index.seed;
  if (!built) index = NameTable();
  index.seed = seed;
  index.built = built;
  return built;
}

bool LookUpName(const NameTable& index, const NameSource& source,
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

KeyedLine CutKeyedLine(const char* start, std::size_t left) {
  // The name-line rule over bytes not yet cut into lines: the bytes before
  // the key's end are looked at once, and the line rule cuts on from there.
  KeyPlace place = PlaceKey(start, left, LineBytes::kUncut);
  KeyedLine keyed;
  if (place.keyed)
    keyed.key =
        std::string_view(start + place.keyStart, place.keyEnd - place.keyStart);
  LineCut rest = CutLine(start + place.keyEnd, left - place.keyEnd);
  keyed.cut = LineCut{place.keyEnd + rest.span, rest.stop};
  return keyed;
}

}  // namespace konvtal
