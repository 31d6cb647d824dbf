#include "names/name_index.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "names/name_line.h"
#include "platform/failure_codes.h"
#include "platform/process.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"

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
    return value;
  }();
  return seed;
}

// One step of splitmix64: the secrets of the hash from a seed.
std::uint64_t NextSecret(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

HashKeys KeysFrom(std::uint64_t seed) {
  HashKeys keys;
  for (std::uint64_t& k : keys.k) k = NextSecret(seed);
  return keys;
}

__extension__ typedef unsigned __int128 Product;

// The 128-bit product of two words, its halves folded together.
inline std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
  Product product = static_cast<Product>(a) * b;
  return static_cast<std::uint64_t>(product) ^
         static_cast<std::uint64_t>(product >> 64);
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

// A keyed hash of a key, in the manner of wyhash: every word is mixed with
// a secret of the run before it is multiplied, so that which keys collide
// depends on the seed for keys of every length (a word cannot be chosen to
// cancel the product it enters without knowing the secret).  A key of up
// to 16 bytes takes two loads that may overlap and two products; a longer
// one a product for every 16 bytes more.  Inlined where it is called for
// every line of the build.
__attribute__((always_inline)) inline std::uint64_t HashKey(
    std::string_view key, const HashKeys& keys) {
  const char* bytes = key.data();
  const std::size_t size = key.size();
  std::uint64_t state = keys.k[0] ^ size;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (size > 16) {
    std::size_t at = 0;
    for (; size - at > 16; at += 16)
      state = Fold(Word8(bytes + at) ^ keys.k[1], Word8(bytes + at + 8) ^ state);
    a = Word8(bytes + size - 16);
    b = Word8(bytes + size - 8);
  } else if (size >= 8) {
    a = Word8(bytes);
    b = Word8(bytes + size - 8);
  } else if (size >= 4) {
    a = Word4(bytes);
    b = Word4(bytes + size - 4);
  } else if (size > 0) {
    a = std::uint64_t{static_cast<unsigned char>(bytes[0])} << 16 |
        std::uint64_t{static_cast<unsigned char>(bytes[size / 2])} << 8 |
        static_cast<unsigned char>(bytes[size - 1]);
  }
  Product product = static_cast<Product>(a ^ keys.k[1]) * (b ^ state);
  return Fold(static_cast<std::uint64_t>(product) ^ keys.k[2] ^ size,
              static_cast<std::uint64_t>(product >> 64) ^ keys.k[3]);
}

// The fewest bits that hold every slot's offset of a source of `size`
// bytes: offsets one higher, up to the size.
std::uint32_t OffsetBitsFor(std::uint64_t size) {
  std::uint32_t bits = 1;
  while (bits < 64 && (size >> bits) != 0) ++bits;
  return bits;
}

std::uint64_t OffsetMaskFor(std::uint32_t offsetBits) {
  if (offsetBits >= 64) return ~std::uint64_t{0};
  return (std::uint64_t{1} << offsetBits) - 1;
}

// The fewest bits of a slot that tell keys apart before one is read: a
// source whose offsets leave fewer in 32 bits has slots of 64.
const std::uint32_t kFingerprintBits = 3;

std::size_t SlotBytes(const NameTable& index) {
  return index.wide ? sizeof(std::uint64_t) : sizeof(std::uint32_t);
}

// The slot `at` of `table`, of 64 bits where `kWide`, else of 32: one
// function for each width, so that no probe asks which.
template <bool kWide>
inline std::uint64_t SlotAt(const SlotTable& table, std::size_t at) {
  if (!kWide) return table.words[at];
  return std::uint64_t{table.words[2 * at + 1]} << 32 | table.words[2 * at];
}

template <bool kWide>
inline void SetSlot(SlotTable& table, std::size_t at, std::uint64_t slot) {
  if (!kWide) {
    table.words[at] = static_cast<std::uint32_t>(slot);
    return;
  }
  table.words[2 * at] = static_cast<std::uint32_t>(slot);
  table.words[2 * at + 1] = static_cast<std::uint32_t>(slot >> 32);
}

// The bits of a slot above its offset: the low bits of its key's hash, as
// many as the slot has room for (the home takes the high ones).
inline std::uint64_t FingerprintOf(const NameTable& index, std::uint64_t hash) {
  std::uint64_t bits = hash << index.offsetBits;
  if (!index.wide) bits &= 0xFFFFFFFFu;
  return bits & ~OffsetMaskFor(index.offsetBits);
}

// A slot's home: the top half of its key's hash scaled to the table.
std::size_t HomeSlot(std::uint64_t hash, std::size_t count) {
  return static_cast<std::size_t>(((hash >> 32) * count) >> 32);
}

std::size_t NextSlot(std::size_t at, std::size_t count) {
  return at + 1 == count ? 0 : at + 1;
}

// Reads `count` bytes at `offset` of `file`, fewer only at its end; false
// after a failed read (recorded).
bool ReadFully(os::FileHandle file, std::uint64_t offset, char* into,
               std::size_t count, std::size_t& got) {
  got = 0;
  while (got < count) {
    std::size_t more = 0;
    int code = os::ReadAt(file, offset + got, into + got, count - got, more);
    if (code != 0) {
      RecordFailure(FailureCode::FromSystem(code));
      return false;
    }
    if (more == 0) break;
    got += more;
  }
  return true;
}

// Whether a line of a name file can have `code` as its key: a key never
// begins with a byte 0 to 32 and holds no blank, no "!" and no line end.
bool MayBeKey(std::string_view code) {
  return !code.empty() && static_cast<unsigned char>(code[0]) > 32 &&
         std::none_of(code.begin(), code.end(), [](char byte) {
           return byte == kKeyEnd || byte == kCommentStart || byte == kCR ||
                  byte == kSUB;
         });
}

// Whether the key at `offset` of `source` is `key`, which MayBeKey: its
// bytes and the blank that ends it.  `window`, bytes of the source from
// `windowOffset`, is looked at first.  False after a failed read too.
bool KeyIsAt(const NameSource& source, std::uint64_t offset,
             std::string_view key, std::string_view window,
             std::uint64_t windowOffset, Text& buffer, bool& failed) {
  const std::size_t need = key.size() + 1;
  std::string_view bytes;
  if (source.file == os::kNoFile) {
    window = source.content;
    windowOffset = 0;
  }
  if (offset >= windowOffset && offset - windowOffset <= window.size() &&
      window.size() - (offset - windowOffset) >= need) {
    bytes = window.substr(static_cast<std::size_t>(offset - windowOffset), need);
  } else if (source.file != os::kNoFile) {
    buffer.resize(need);
    std::size_t got = 0;
    if (!ReadFully(source.file, offset, buffer.data(), need, got)) {
      failed = true;
      return false;
    }
    bytes = std::string_view(buffer.data(), got);
  }
  return bytes.size() == need && bytes[key.size()] == kKeyEnd &&
         bytes.substr(0, key.size()) == key;
}

// The block of a name file read at once for a name.
const std::size_t kNameBlock = 4096;

// The bytes read at once for a key a lookup probes and the name after it:
// a whole line of most name files.
const std::size_t kKeyedLineRead = 256;

// Of the `count` bytes at `bytes`, from where a name may begin, those that
// are the name's: past the bytes 0 to 32 there while `leading`, up to the
// comment or the line's end; `ended` once that lies within them.
std::string_view NamePiece(const char* bytes, std::size_t count, bool& leading,
                           bool& ended) {
  std::size_t at = 0;
  if (leading) {
    while (at < count && static_cast<unsigned char>(bytes[at]) <= 32 &&
           bytes[at] != kCR && bytes[at] != kSUB)
      ++at;
    leading = at == count;
  }
  std::size_t length =
      FirstOf<kCommentStart, kCR, kSUB>(bytes + at, count - at);
  ended = at + length < count;
  return std::string_view(bytes + at, length);
}

// The name that begins at `offset` of `content`, where it stands.
std::string_view NameIn(std::string_view content, std::uint64_t offset) {
  bool leading = true;
  bool ended = false;
  return NamePiece(content.data() + offset,
                   content.size() - static_cast<std::size_t>(offset), leading,
                   ended);
}

// Reads on at `offset` of `file` the name whose first bytes `name` holds
// (NamePiece), a block at a time, to its end or the file's.  False after a
// failed read (recorded).
bool ReadNameOn(os::FileHandle file, std::uint64_t offset, bool leading,
                Text& name) {
  char block[kNameBlock];
  for (;;) {
    std::size_t got = 0;
    int code = os::ReadAt(file, offset, block, sizeof block, got);
    if (code != 0) {
      RecordFailure(FailureCode::FromSystem(code));
      return false;
    }
    if (got == 0) return true;
    bool ended = false;
    name.append(NamePiece(block, got, leading, ended));
    if (ended) return true;
    offset += got;
  }
}

// Sets `name` to the name that begins at `offset` of `source`: past the
// bytes 0 to 32 there, up to the comment or the line's end.  Only the
// name's bytes are held.  False after a failed read.
bool NameFrom(const NameSource& source, std::uint64_t offset, Text& name) {
  if (source.file == os::kNoFile) {
    name.assign(NameIn(source.content, offset));
    return true;
  }
  name.clear();
  return ReadNameOn(source.file, offset, true, name);
}

// Whether the key at `offset` of `source`, a file read at offsets, is
// `key`, which MayBeKey, and then `name` set to its line's name (NameFrom):
// the key, its blank and the name read together, in one read where the
// line is short, and the name's rest a block at a time.  Where that read
// gives less than the key and its blank, they are read as KeyIsAt reads
// them.  False after a failed read too (`failed`).
bool KeyAndNameAt(const NameSource& source, std::uint64_t offset,
                  std::string_view key, Text& buffer, Text& name,
                  bool& failed) {
  char block[kKeyedLineRead];
  std::size_t got = 0;
  int code = os::ReadAt(source.file, offset, block, sizeof block, got);
  if (code != 0) {
    RecordFailure(FailureCode::FromSystem(code));
    failed = true;
    return false;
  }
  if (got < key.size() + 1) {
    if (!KeyIsAt(source, offset, key, std::string_view(), 0, buffer, failed))
      return false;
    failed = !NameFrom(source, offset + key.size(), name);
    return !failed;
  }
  if (block[key.size()] != kKeyEnd ||
      std::string_view(block, key.size()) != key)
    return false;
  bool leading = true;
  bool ended = false;
  name.assign(NamePiece(block + key.size(), got - key.size(), leading, ended));
  if (ended) return true;
  failed = !ReadNameOn(source.file, offset + got, leading, name);
  return !failed;
}

// A probe compares keys only once it has met this many slots whose hash
// bits are its own: until then a line takes a slot even if its key has
// one, which costs a slot and never a wrong answer (the first line of a
// key lies first along its probe).  So no ordinary name file reads a key
// again while its index is built, and no key takes more than this many
// slots of a table.
const int kMatchesBeforeComparing = 16;

// The longest key kept as the one last repeated.
const std::size_t kRepeatedKeyBytes = 256;

// Mixes a hash once more for the bit of the expected codes' filter, so that
// it does not follow the slot the hash gives.
const std::uint64_t kBitsMultiplier = 0x9E3779B97F4A7C15u;

// The expected code numbered `at` (from 0) of `expected`.
std::string_view ExpectedCodeAt(const ExpectedCodes& expected, std::size_t at) {
  std::size_t start = at == 0 ? 0 : expected.ends[at - 1];
  return std::string_view(expected.bytes.data() + start,
                          expected.ends[at] - start);
}

// Clears a filter of 32 bits a code or more for `codes` codes, so that a
// key not among them finds its bit set once in 32 times at most; gives the
// shift that takes a hash's top bits to a bit of it.
std::uint32_t LayOutFilter(CacheVector<std::uint64_t>& filter,
                           std::size_t codes) {
  std::uint32_t bits = 6;
  while (bits < 40 && (std::uint64_t{1} << bits) < 32 * std::uint64_t{codes})
    ++bits;
  filter.assign(std::size_t{1} << (bits - 6), 0);
  return 64 - bits;
}

inline void SetFilterBit(CacheVector<std::uint64_t>& filter,
                         std::uint64_t bit) {
  filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
}

inline bool FilterHas(const CacheVector<std::uint64_t>& filter,
                      std::uint64_t bit) {
  return (filter[bit >> 6] & (std::uint64_t{1} << (bit & 63))) != 0;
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
  index.expectedBitsShift = LayOutFilter(index.expectedBits, count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t hash = HashKey(ExpectedCodeAt(expected, i), index.keys);
    std::size_t at = HomeSlot(hash, index.expectedSlots.size());
    while (index.expectedSlots[at] != 0)
      at = NextSlot(at, index.expectedSlots.size());
    index.expectedSlots[at] = (hash << 32) | (i + 1);
    SetFilterBit(index.expectedBits,
                 (hash * kBitsMultiplier) >> index.expectedBitsShift);
  }
}

// The number (from 1) of the code a limited index was built for that `key`,
// of hash `hash`, is; 0 when it is none.  Inlined where every line of the
// build asks.
__attribute__((always_inline)) inline std::uint32_t ExpectedNumber(
    const NameTable& index, std::uint64_t hash, std::string_view key) {
  if (!FilterHas(index.expectedBits,
                 (hash * kBitsMultiplier) >> index.expectedBitsShift))
    return 0;
  const CacheVector<std::uint64_t>& slots = index.expectedSlots;
  const std::uint64_t fingerprint = hash << 32;
  for (std::size_t at = HomeSlot(hash, slots.size()); slots[at] != 0;
       at = NextSlot(at, slots.size())) {
    const std::uint32_t number = static_cast<std::uint32_t>(slots[at]);
    if ((slots[at] & ~std::uint64_t{0xFFFFFFFFu}) == fingerprint &&
        ExpectedCodeAt(index.expected, number - 1) == key)
      return number;
  }
  return 0;
}

__attribute__((always_inline)) inline bool IsExpected(const NameTable& index,
                                                      std::uint64_t hash,
                                                      std::string_view key) {
  return ExpectedNumber(index, hash, key) != 0;
}

// The lines of a source with their offsets.  From memory they are views
// into the content; from a file they come through a block of a fixed size
// that moves on.
struct SourceLines {
  const NameSource* source = nullptr;
  CacheVector<char> block;
  std::string_view window;  // bytes from `windowOffset` of the source
  std::uint64_t windowOffset = 0;
  std::size_t pos = 0;  // in `window`
  bool atEnd = false;   // nothing more to read
  std::size_t subAt = 0;  // the first SUB in `window`, its size when none
  // The second thread's lines: a failed read is not recorded (the first
  // thread meets it where it reads on), and reading stops once `given up`.
  bool quiet = false;
  const std::atomic<bool>* givenUp = nullptr;
};

// Where the first SUB of the window lies: found once a window, so that the
// cut of its lines looks for their CRs alone.
void FindSub(SourceLines& lines) {
  const void* sub =
      lines.window.empty()
          ? nullptr
          : std::memchr(lines.window.data(), kSUB, lines.window.size());
  lines.subAt = sub == nullptr ? lines.window.size()
                               : static_cast<std::size_t>(
                                     static_cast<const char*>(sub) -
                                     lines.window.data());
}

// Moves the unread bytes, fewer than the block holds, to its front and
// reads more after them.  False after a failed read (recorded, but for the
// second thread's lines), and once they are given up.
bool ReadMore(SourceLines& lines) {
  if (lines.givenUp != nullptr && lines.givenUp->load(std::memory_order_relaxed))
    return false;
  std::size_t kept = lines.window.size() - lines.pos;
  if (kept > 0 && lines.window.data() + lines.pos != lines.block.data())
    std::memmove(lines.block.data(), lines.window.data() + lines.pos, kept);
  lines.windowOffset += lines.pos;
  lines.pos = 0;
  std::size_t got = 0;
  int code = os::ReadAt(lines.source->file, lines.windowOffset + kept,
                        lines.block.data() + kept, lines.block.size() - kept,
                        got);
  if (code != 0) {
    if (!lines.quiet) RecordFailure(FailureCode::FromSystem(code));
    return false;
  }
  lines.window = std::string_view(lines.block.data(), kept + got);
  lines.atEnd = got == 0;
  FindSub(lines);
  // Until the first line of the file has started, its first bytes may
  // still show a byte-order mark, however few of them a read handed out.
  if (lines.windowOffset == 0) lines.pos = ByteOrderMarkIn(lines.window);
  return true;
}

// A keyed line waiting for its slot.
struct Pending {
  std::uint64_t hash;
  std::uint64_t offset;  // of its key
  std::string_view key;  // into the lines' window
};

// kHandedBack: the second thread stops before a line it leaves to the
// first (Build::resumeAt).
enum class Built { kDone, kFailed, kUnlucky, kHandedBack };

// An expected code's line that the second thread found, for the first to
// give its slot.
struct FoundLine {
  std::uint64_t hash;
  std::uint64_t offset;  // of its key
  std::uint64_t next;    // where the line after it starts
  std::uint32_t number;  // of its code among the expected, from 1
};

// A limited index's filter of the first bytes of the expected codes
// (PrefixMayBeExpected).
struct PrefixFilter {
  CacheVector<std::uint64_t> bits;
  std::uint64_t mask = 0;  // the first bytes of a word that it takes
  std::uint32_t shift = 64;
};

// One build of a table over a source.
struct Build {
  Build(NameTable& table, const NameSource& from, const CacheLimits& given,
        std::size_t most, std::uint64_t bytes)
      : index(table),
        source(from),
        limits(given),
        budget(most),
        size(bytes),
        offsetMask(OffsetMaskFor(table.offsetBits)) {}
  NameTable& index;
  const NameSource& source;
  const CacheLimits& limits;
  std::size_t budget;
  std::uint64_t size;  // of the source
  std::uint64_t offsetMask;
  SourceLines lines;
  std::size_t mostFilled = 0;   // slots of the last table taken before the
                                // next one is started
  std::size_t filled = 0;       // of the last table
  std::uint64_t filledBefore = 0;  // of the tables before it
  std::uint64_t slotsHeld = 0;     // of all tables
  std::uint64_t offered = 0;  // keyed lines given slots
  std::uint64_t probes = 0;   // slots passed over
  // The key last found on an earlier line, and its hash: the lines of a
  // key repeated one after another are passed over without a read.
  std::string repeatedKey;
  std::uint64_t repeatedHash = 0;
  CacheVector<Pending> batch;
  std::size_t batchSize = 0;
  Text buffer;  // a key read again from the file
  const PrefixFilter* prefixes = nullptr;  // none: every line's key is found
  bool keylessMet = false;  // a line without a key, by this thread
  // The first thread's, where a second one cuts the lines from `stopAt`
  // on: whether it got there.
  std::uint64_t stopAt = UINT64_MAX;
  bool stopped = false;
  // The second thread's: it gives no slot and writes nothing of the index,
  // but notes its lines of expected codes, and its first line without a
  // key, for the first thread; where it stops early, the first thread
  // reads on from `resumeAt`.
  bool second = false;
  CacheVector<FoundLine> found;
  std::size_t foundCount = 0;
  std::uint64_t firstKeyless = 0;  // offset + 1; 0: none
  std::uint64_t resumeAt = 0;
};

// The second thread stops before the line at `offset`.
Built HandBack(Build& build, std::uint64_t offset) {
  build.resumeAt = offset;
  return Built::kHandedBack;
}

// The slots for `keyed` keyed lines: at most two thirds of them are taken,
// which keeps probes short; up to four fifths before the next table.
std::uint64_t SlotsFor(std::uint64_t keyed) { return keyed + keyed / 2 + 1; }

// Starts a table of slots for `keyed` keyed lines after the tables before
// it, within `build`'s budget beside them.
bool StartTable(Build& build, std::uint64_t keyed) {
  const std::uint64_t count = std::max<std::uint64_t>(SlotsFor(keyed), 2);
  const std::size_t slotBytes = SlotBytes(build.index);
  CacheVector<SlotTable>& tables = build.index.tables;
  // The list of the tables counts too, beside the list it is moved from
  // as it grows.
  const std::uint64_t listBytes = 3 * (tables.size() + 1) * sizeof(SlotTable);
  if (count >= (std::uint64_t{1} << 32) ||
      (count + build.slotsHeld) * slotBytes + listBytes > build.budget)
    return false;
  if (tables.size() == tables.capacity()) tables.reserve(2 * tables.size() + 1);
  tables.emplace_back();
  SlotTable& table = tables.back();
  table.count = static_cast<std::size_t>(count);
  const std::size_t words = table.count * (slotBytes / sizeof(std::uint32_t));
  // The memory is asked for first and filled after: only memory not yet
  // touched can get large pages.
  table.words.reserve(words);
  os::PreferLargePages(table.words.data(),
                       table.words.capacity() * sizeof(std::uint32_t));
  table.words.assign(words, 0);
  build.slotsHeld += count;
  build.filledBefore += build.filled;
  build.filled = 0;
  build.mostFilled = table.count - table.count / 5 - 1;
  return true;
}

// Starts the next table once the last one is four fifths full, `reached`
// bytes into the source, with room for `waiting` lines at least: for as
// many keyed lines as the bytes left hold where they hold them as densely
// as those read so far, but for no fewer than a quarter of the keyed lines
// met (so that tables stay few) and no more than twice as many (so that
// the slots grow from the keyed lines met, never from a guess).
bool StartNextTable(Build& build, std::uint64_t reached, std::size_t waiting) {
  const std::uint64_t met = build.filledBefore + build.filled;
  const std::uint64_t left = build.size > reached ? build.size - reached : 0;
  const double keyedMet = static_cast<double>(met);
  const double ahead =
      keyedMet * static_cast<double>(left) /
      static_cast<double>(std::max<std::uint64_t>(reached, 1));
  const double keyed = std::min(2 * keyedMet, std::max(keyedMet / 4, ahead));
  return StartTable(build, std::max<std::uint64_t>(
                               static_cast<std::uint64_t>(keyed), waiting + 1));
}

// Gives the line with `key` at `offset`, hash `hash`, the first free slot
// from its home in the last table, unless a line with its key has one
// already there.  False after a failed read.  Inlined where the lines of a
// batch claim their slots.
template <bool kWide>
__attribute__((always_inline)) inline bool Claim(Build& build, std::uint64_t hash, std::uint64_t offset,
           std::string_view key) {
  if (hash == build.repeatedHash && key == build.repeatedKey) return true;
  SlotTable& table = build.index.tables.back();
  const std::size_t count = table.count;
  const std::uint64_t offsetMask = build.offsetMask;
  const std::uint64_t fingerprint = FingerprintOf(build.index, hash);
  std::size_t at = HomeSlot(hash, count);
  int matches = 0;
  ++build.offered;
  for (std::uint64_t slot; (slot = SlotAt<kWide>(table, at)) != 0;
       at = NextSlot(at, count)) {
    ++build.probes;
    if ((slot & ~offsetMask) != fingerprint ||
        ++matches < kMatchesBeforeComparing)
      continue;
    bool failed = false;
    if (KeyIsAt(build.source, (slot & offsetMask) - 1, key, build.lines.window,
                build.lines.windowOffset, build.buffer, failed)) {
      // Kept only while short: a copy of a long key would be memory beyond
      // the bounds.
      if (key.size() <= kRepeatedKeyBytes) {
        build.repeatedKey.assign(key);
        build.repeatedHash = hash;
      }
      return true;
    }
    if (failed) return false;
  }
  SetSlot<kWide>(table, at, fingerprint | (offset + 1));
  ++build.filled;
  return true;
}

// Gives the waiting lines their slots, in file order, the next table started
// first where they would fill it; kUnlucky where the slots passed over
// show the hash unlucky for these keys.
// `reached`: how far into the source the lines read so far go.
Built ClaimBatchAt(Build& build, std::uint64_t reached) {
  if (build.second) return Built::kDone;
  if (build.filled + build.batchSize > build.mostFilled &&
      !StartNextTable(build, reached, build.batchSize))
    return Built::kFailed;
  for (std::size_t i = 0; i < build.batchSize; ++i) {
    const Pending& line = build.batch[i];
    const bool claimed =
        build.index.wide ? Claim<true>(build, line.hash, line.offset, line.key)
                         : Claim<false>(build, line.hash, line.offset, line.key);
    if (!claimed) return Built::kFailed;
  }
  build.batchSize = 0;
  if (build.probes > build.limits.probesPerLine * (build.offered + 16))
    return Built::kUnlucky;
  return Built::kDone;
}

Built ClaimBatch(Build& build) {
  return ClaimBatchAt(build, build.lines.windowOffset + build.lines.pos);
}

// Adds `line` to the batch, its slot's memory asked for ahead: in a large
// table nearly every claim would otherwise wait for it.  `reached` as for
// ClaimBatchAt, once the batch is full.
Built Wait(Build& build, const Pending& line, std::uint64_t reached) {
  build.batch[build.batchSize++] = line;
  const SlotTable& table = build.index.tables.back();
  __builtin_prefetch(
      &table.words[HomeSlot(line.hash, table.count) * (build.index.wide ? 2 : 1)],
      1);
  return build.batchSize == build.batch.size() ? ClaimBatchAt(build, reached)
                                               : Built::kDone;
}

// A line at `lineOffset` with a key at `offset`, whose bytes are `key`, the
// lines read up to its end: waits for its slot among the batch, or is
// passed over when the index is limited to other keys.  The second thread
// notes it instead.
Built AddKeyedLine(Build& build, std::uint64_t lineOffset, std::uint64_t offset,
                   std::string_view key) {
  if (offset + 1 > build.offsetMask)  // the file grew
    return build.second ? HandBack(build, lineOffset) : Built::kFailed;
  std::uint64_t hash = HashKey(key, build.index.keys);
  const std::uint64_t reached = build.lines.windowOffset + build.lines.pos;
  if (build.second) {
    const std::uint32_t number = ExpectedNumber(build.index, hash, key);
    if (number == 0) return Built::kDone;
    if (build.foundCount == build.found.size())
      return HandBack(build, lineOffset);
    build.found[build.foundCount++] = FoundLine{hash, offset, reached, number};
    return Built::kDone;
  }
  if (!build.index.expectedSlots.empty() && !IsExpected(build.index, hash, key))
    return Built::kDone;
  return Wait(build, Pending{hash, offset, key}, reached);
}

void AddUnkeyedLine(Build& build, std::uint64_t offset) {
  build.keylessMet = true;
  std::uint64_t& first =
      build.second ? build.firstKeyless : build.index.emptyKeyLine;
  if (first == 0) first = offset + 1;
}

// What the scan of a line longer than a block found: where its key lies
// (keyed: a blank ends it), and where the line ends, at a CR, a SUB or the
// end of the file.
struct LongLineCut {
  std::uint64_t keyStart = 0;
  std::uint64_t keyEnd = 0;
  bool keyed = false;
  std::string_view window;  // the bytes at hand where the line ends
  std::uint64_t windowOffset = 0;
  std::size_t at = 0;  // the line's end in `window`
};

// Scans the line at the start of the window, which fills the whole block
// and goes on, a block at a time, holding none of its bytes: first the
// bytes 0 to 32 before its key, then its key, then the rest up to its end.
// False after a failed read.
bool ScanLongLine(SourceLines& lines, LongLineCut& cut) {
  enum class Stage { kLeading, kKey, kRest } stage = Stage::kLeading;
  cut.window = lines.window.substr(lines.pos);
  cut.windowOffset = lines.windowOffset + lines.pos;
  cut.at = 0;
  for (;;) {
    const char* bytes = cut.window.data();
    const std::size_t size = cut.window.size();
    std::size_t& at = cut.at;
    if (stage == Stage::kLeading) {
      // Words of zeros (a hole) or of blanks at a time, then byte by byte.
      while (size - at >= 8 && (Word8(bytes + at) == 0 ||
                                Word8(bytes + at) == 0x2020202020202020u))
        at += 8;
      while (at < size && static_cast<unsigned char>(bytes[at]) <= 32 &&
             bytes[at] != kCR && bytes[at] != kSUB)
        ++at;
      if (at < size) {
        cut.keyStart = cut.windowOffset + at;
        stage = Stage::kKey;
      }
    }
    if (stage == Stage::kKey && at < size) {
      at += FirstOf<kKeyEnd, kCommentStart, kCR, kSUB>(bytes + at, size - at);
      if (at < size) {
        cut.keyEnd = cut.windowOffset + at;
        cut.keyed = bytes[at] == kKeyEnd;
        stage = Stage::kRest;
      }
    }
    if (stage == Stage::kRest && at < size) {
      at += CutLine(bytes + at, size - at).span;
      if (at < size) return true;
    }
    // The line goes on in the next block.
    cut.windowOffset += size;
    std::size_t got = 0;
    if (!ReadFully(lines.source->file, cut.windowOffset, lines.block.data(),
                   lines.block.size(), got))
      return false;
    cut.window = std::string_view(lines.block.data(), got);
    at = 0;
    if (got == 0) return true;  // the file ends with the line
  }
}

// Moves the lines past the long line cut as `cut`: after its CR and an LF
// after it; at a SUB or the file's end nothing follows.  False after a
// failed read.
bool PassLongLine(SourceLines& lines, const LongLineCut& cut) {
  const std::uint64_t end = cut.windowOffset + cut.at;
  lines.window = std::string_view();
  lines.pos = 0;
  lines.subAt = 0;
  lines.windowOffset = end;
  lines.atEnd = cut.at == cut.window.size() || cut.window[cut.at] == kSUB;
  if (lines.atEnd) return true;
  lines.windowOffset = end + 1;
  char next = 0;
  std::size_t got = 1;
  if (cut.at + 1 < cut.window.size())
    next = cut.window[cut.at + 1];
  else if (!ReadFully(lines.source->file, end + 1, &next, 1, got))
    return false;
  if (got == 1 && next == kLF) ++lines.windowOffset;
  return true;
}

// A line of a file longer than a block: its key and then its end are found
// a block at a time, holding none of its bytes; a key is read again to be
// hashed where it is at most longestKey bytes long, and a longer one is
// left out (NameTable::keysUpTo).  Reading goes on after the line.
Built LongLine(Build& build) {
  SourceLines& lines = build.lines;
  const std::uint64_t lineOffset = lines.windowOffset + lines.pos;
  if (build.second) return HandBack(build, lineOffset);
  LongLineCut cut;
  if (!ScanLongLine(lines, cut) || !PassLongLine(lines, cut))
    return Built::kFailed;
  if (!cut.keyed) {
    AddUnkeyedLine(build, lineOffset);
    return Built::kDone;
  }
  std::uint64_t length = cut.keyEnd - cut.keyStart;
  if (length > build.limits.longestKey) {
    build.index.keysUpTo = build.limits.longestKey;
    return Built::kDone;
  }
  std::string key(static_cast<std::size_t>(length), '\0');
  std::size_t got = 0;
  if (!ReadFully(lines.source->file, cut.keyStart, key.data(), key.size(),
                 got) ||
      got != key.size())  // a file that shrank
    return Built::kFailed;
  std::uint64_t hash = HashKey(key, build.index.keys);
  if (!build.index.expectedSlots.empty() && !IsExpected(build.index, hash, key))
    return Built::kDone;
  if (build.filled + 1 > build.mostFilled &&
      !StartNextTable(build, lines.windowOffset, 1))
    return Built::kFailed;
  const bool claimed = build.index.wide
                           ? Claim<true>(build, hash, cut.keyStart, key)
                           : Claim<false>(build, hash, cut.keyStart, key);
  return claimed ? Built::kDone : Built::kFailed;
}

// The bits of a word's first bytes (in LowFirst8's order) for the filter
// of the first bytes of the expected codes.
inline std::uint64_t PrefixBit(const PrefixFilter& filter,
                               std::uint64_t word) {
  return ((word & filter.mask) * kBitsMultiplier) >> filter.shift;
}

// Sets up the filter of the first bytes of the expected codes: as many
// first bytes as the shortest code that may be a key has, eight at most,
// in a filter of its own.  A keyed line whose key starts its line and
// is one of them shows those bytes first, so a line whose first bytes the
// filter lacks is passed over without its key being found or hashed.
void LayOutPrefixes(PrefixFilter& filter, const ExpectedCodes& expected) {
  const std::size_t count = expected.ends.size();
  std::size_t shortest = 8;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view code = ExpectedCodeAt(expected, i);
    if (MayBeKey(code)) shortest = std::min(shortest, code.size());
  }
  unsigned char mask[8] = {};
  std::memset(mask, 0xFF, shortest);
  filter.mask = byte_scan::LowFirst8(reinterpret_cast<char*>(mask));
  filter.shift = LayOutFilter(filter.bits, count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view code = ExpectedCodeAt(expected, i);
    if (!MayBeKey(code)) continue;  // no line has it as its key
    char first[8] = {};
    std::memcpy(first, code.data(), std::min<std::size_t>(code.size(), 8));
    SetFilterBit(filter.bits, PrefixBit(filter, byte_scan::LowFirst8(first)));
  }
}

// Whether the line at `line`, whose first byte starts its key if it has
// one and which has eight bytes at hand, may have an expected key.
inline bool PrefixMayBeExpected(const PrefixFilter& filter, const char* line) {
  return FilterHas(filter.bits, PrefixBit(filter, byte_scan::LowFirst8(line)));
}

// The CRs among the 64 bytes at `bytes`: bit i for byte i.  Each word's
// bytes that equal CR are flagged exactly (no borrow from one byte to the
// next), then the flags are gathered into a byte by one multiplication,
// whose partial products fall on distinct bits.
inline std::uint64_t CrMaskOf64(const char* bytes) {
  const std::uint64_t crs = byte_scan::kOnes * static_cast<unsigned char>(kCR);
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint64_t x = byte_scan::LowFirst8(bytes + 8 * i) ^ crs;
    const std::uint64_t zero =
        ~(((x & byte_scan::kLow7) + byte_scan::kLow7) | x) & ~byte_scan::kLow7;
    mask |= ((zero * 0x0002040810204081u) >> 56) << (8 * i);
  }
  return mask;
}

// Cuts the lines of the window from its place on as long as each ends at
// a CR in a whole 64-byte stretch of it, before its first SUB and more than
// eight bytes before its end: the CRs of a stretch are found together, and
// each line's key is placed by the name-line rule over the line's bytes
// alone (no CR nor SUB lies among them).  Stops at the first line it
// cannot cut so, which the caller cuts alone.
Built CutLinesByCrs(Build& build) {
  SourceLines& lines = build.lines;
  const char* bytes = lines.window.data();
  const std::size_t size = lines.window.size();
  if (size < 72 || lines.pos + 72 > size) return Built::kDone;
  std::size_t limit = std::min(lines.subAt, size - 8);
  // The lines from `stopAt` on are another thread's.
  if (build.stopAt - lines.windowOffset < limit)
    limit = static_cast<std::size_t>(build.stopAt - lines.windowOffset);
  // Lines are passed over by the filter only while every line met so far
  // has a key (the first line without one is noted), and while every
  // offset of the window fits a slot (a file that grew fails the build).
  const bool filtered = build.prefixes != nullptr &&
                        lines.windowOffset + size < build.offsetMask;
  std::size_t start = lines.pos;
  std::size_t stretch = start - start % 64;
  std::uint64_t crs = CrMaskOf64(bytes + stretch) &
                      (~std::uint64_t{0} << (start - stretch));
  for (;;) {
    while (crs == 0) {
      stretch += 64;
      if (stretch + 64 > size) return Built::kDone;
      crs = CrMaskOf64(bytes + stretch);
    }
    const std::size_t end =
        stretch + static_cast<std::size_t>(__builtin_ctzll(crs));
    crs &= crs - 1;
    if (end >= limit) return Built::kDone;
    const char* line = bytes + start;
    const std::size_t length = end - start;
    const std::uint64_t offset = lines.windowOffset + start;
    start = end + 1 + (bytes[end + 1] == kLF ? 1 : 0);
    lines.pos = start;
    if (filtered && build.keylessMet &&
        static_cast<unsigned char>(line[0]) > 32 &&
        !PrefixMayBeExpected(*build.prefixes, line))
      continue;
    const KeyPlace place = PlaceKey(line, length, LineBytes::kWholeLine);
    if (!place.keyed) {
      AddUnkeyedLine(build, offset);
      continue;
    }
    Built added = AddKeyedLine(
        build, offset, offset + place.keyStart,
        std::string_view(line + place.keyStart, place.keyEnd - place.keyStart));
    if (added != Built::kDone) return added;
  }
}

// Lays out the slots in one pass over the source.
Built LayOut(Build& build) {
  SourceLines& lines = build.lines;
  for (;;) {
    Built cut = CutLinesByCrs(build);
    if (cut != Built::kDone) return cut;
    if (lines.windowOffset + lines.pos >= build.stopAt) {
      build.stopped = true;
      return ClaimBatch(build);
    }
    std::size_t left = lines.window.size() - lines.pos;
    const char* start = lines.window.data() + lines.pos;
    if (left > 0 && *start == kSUB) break;
    KeyedLine keyed;
    bool whole = false;
    if (left > 0) {
      keyed = CutKeyedLine(start, left);
      // A line that may go on (or whose CR may be followed by its LF) in
      // bytes not read yet is cut again once they are.
      whole = lines.atEnd || (keyed.cut.stop != LineStop::kBytesEnd &&
                              keyed.cut.stop != LineStop::kCrAtBytesEnd);
    } else if (lines.atEnd) {
      break;
    }
    if (!whole) {
      // The keys of a batch are views into the window: its lines claim
      // their slots before it moves on.
      Built claimed = ClaimBatch(build);
      if (claimed != Built::kDone) return claimed;
      if (lines.pos == 0 && lines.window.size() == lines.block.size()) {
        Built step = LongLine(build);
        if (step != Built::kDone) return step;
      } else if (!ReadMore(lines)) {
        return build.second ? HandBack(build, lines.windowOffset + lines.pos)
                            : Built::kFailed;
      }
      continue;
    }
    const std::uint64_t offset = lines.windowOffset + lines.pos;
    lines.pos += keyed.cut.span + LineEndLength(keyed.cut.stop);
    if (!keyed.place.keyed) {
      AddUnkeyedLine(build, offset);
      continue;
    }
    Built added =
        AddKeyedLine(build, offset, offset + keyed.place.keyStart, keyed.key);
    if (added != Built::kDone) return added;
  }
  return ClaimBatch(build);
}

// The second thread's part of a build: its own build, which cuts the lines
// of the second half, and what it gave.
struct SecondHalf {
  explicit SecondHalf(Build& first)
      : build(first.index, first.source, first.limits, 0, first.size) {}
  Build build;
  Built result = Built::kHandedBack;
  std::atomic<bool> givenUp{false};  // by the first thread: it need not go on
};

void CutSecondHalf(void* part) {
  SecondHalf& half = *static_cast<SecondHalf*>(part);
  half.result = LayOut(half.build);
}

// Ends the second thread's part, if it runs, before its memory goes: at
// once where the first thread's build ended without it.
struct SecondThread {
  SecondHalf& half;
  os::Worker worker;
  ~SecondThread() {
    half.givenUp.store(true, std::memory_order_relaxed);
    os::JoinWorker(worker);
  }
};

// Whether the build of `first` takes a second thread: an index limited to
// the expected codes (whose lines are few) over a file large enough, where
// the limits allow two threads and a block that holds a window for each
// and a line found.
bool TakesSecondThread(const Build& first, const ExpectedCodes* expected) {
  const CacheLimits& limits = first.limits;
  return expected != nullptr && first.source.file != os::kNoFile &&
         limits.buildThreads >= 2 && limits.buildBlock >= 128 &&
         first.size >= limits.secondThreadFrom;
}

// Starts the second thread on the lines of the second half of the file:
// from the line after the first CR past its middle, found in a block read
// there (none found in it: no second thread), up to the end of the
// content.  It has a quarter of the block for its window, and a quarter
// for the lines it finds.  The first thread then stops where it starts.
void StartSecondHalf(Build& first, SecondThread& thread) {
  Build& second = thread.half.build;
  const std::size_t quarter = first.limits.buildBlock / 4;
  SourceLines& lines = second.lines;
  lines.source = &first.source;
  lines.quiet = true;
  lines.givenUp = &thread.half.givenUp;
  lines.block.resize(quarter);
  second.found.resize(quarter / sizeof(FoundLine));
  second.second = true;
  second.prefixes = first.prefixes;
  const std::uint64_t middle = first.size / 2;
  std::size_t got = 0;
  if (os::ReadAt(first.source.file, middle, lines.block.data(), quarter, got) !=
          0 ||
      got < 2)
    return;
  const char* bytes = lines.block.data();
  const void* cr = std::memchr(bytes, kCR, got - 1);
  if (cr == nullptr ||
      std::memchr(bytes, kSUB,
                  static_cast<std::size_t>(static_cast<const char*>(cr) -
                                           bytes)) != nullptr)
    return;  // a line too long to pass, or the content ends first
  std::size_t start =
      static_cast<std::size_t>(static_cast<const char*>(cr) - bytes) + 1;
  if (bytes[start] == kLF) ++start;
  lines.window = std::string_view(bytes, got);
  lines.windowOffset = middle;
  lines.pos = start;
  FindSub(lines);
  if (!os::StartWorker(thread.worker, CutSecondHalf, &thread.half)) return;
  first.stopAt = middle + start;
}

// Gives the lines the second thread found their slots after the first
// thread's, in file order, and goes on from where it stopped.
Built TakeSecondHalf(Build& first, SecondThread& thread) {
  const Build& second = thread.half.build;
  os::JoinWorker(thread.worker);
  if (second.firstKeyless != 0) AddUnkeyedLine(first, second.firstKeyless - 1);
  for (std::size_t i = 0; i < second.foundCount; ++i) {
    const FoundLine& line = second.found[i];
    Built waited =
        Wait(first,
             Pending{line.hash, line.offset,
                     ExpectedCodeAt(first.index.expected, line.number - 1)},
             line.next);
    if (waited != Built::kDone) return waited;
  }
  if (thread.half.result == Built::kDone)
    return ClaimBatchAt(first,
                        second.lines.windowOffset + second.lines.pos);
  SourceLines& lines = first.lines;
  lines.window = std::string_view();
  lines.windowOffset = second.resumeAt;
  lines.pos = 0;
  lines.subAt = 0;
  lines.atEnd = false;
  first.stopAt = UINT64_MAX;
  first.stopped = false;
  return LayOut(first);
}

// One build of `index` over `source` of `size` bytes, with the hash's
// secrets already in `index`.
Built BuildOnce(NameTable& index, const NameSource& source, std::uint64_t size,
                std::size_t budget, const CacheLimits& limits,
                const ExpectedCodes* expected) {
  index.offsetBits = OffsetBitsFor(size);
  index.wide = index.offsetBits + kFingerprintBits > 32;
  Build build(index, source, limits, budget, size);
  build.batch.resize(std::max<std::size_t>(limits.buildBatch, 1));
  PrefixFilter prefixes;
  if (expected != nullptr) {
    LayOutPrefixes(prefixes, *expected);
    build.prefixes = &prefixes;
  }
  // Room at first for the keyed lines the source can hold (a key and its
  // blank take two bytes), no more than firstKeyed; a limited index needs
  // a few slots for each expected code at most.
  std::uint64_t keyed = std::min<std::uint64_t>(
      std::max<std::size_t>(limits.firstKeyed, 1), size / 2 + 1);
  if (expected != nullptr)
    keyed = std::min<std::uint64_t>(
        keyed, kMatchesBeforeComparing * std::uint64_t{expected->ends.size()});
  if (!StartTable(build, keyed)) return Built::kFailed;
  SourceLines& lines = build.lines;
  lines.source = &source;
  SecondHalf half(build);
  SecondThread thread{half, os::Worker()};
  if (source.file == os::kNoFile) {
    lines.window = source.content;
    lines.pos = ByteOrderMarkIn(source.content);
    lines.atEnd = true;
    FindSub(lines);
  } else if (TakesSecondThread(build, expected)) {
    lines.block.resize(limits.buildBlock / 2);
    StartSecondHalf(build, thread);
  } else {
    lines.block.resize(std::max<std::size_t>(limits.buildBlock, 16));
  }
  Built built = LayOut(build);
  return built == Built::kDone && build.stopped ? TakeSecondHalf(build, thread)
                                                : built;
}

}  // namespace

bool BuildNameIndex(NameTable& index, const NameSource& source,
                    std::size_t budget, const CacheLimits& limits,
                    const ExpectedCodes* expected) {
  if (expected != nullptr && expected->ends.empty()) expected = nullptr;
  std::uint64_t seed = limits.hashSeed != 0 ? limits.hashSeed : RunSeed();
  bool built = false;
  // A second build, with other secrets, where the first met keys its hash
  // was unlucky with; no third.
  for (int attempt = 0; attempt < 2 && !built; ++attempt) {
    index = NameTable();
    index.keys = KeysFrom(seed + static_cast<std::uint64_t>(attempt));
    Built result = Built::kFailed;
    try {
      std::uint64_t size = source.content.size();
      bool sized = true;
      if (source.file != os::kNoFile) {
        os::FileIdentity identity = os::IdentityOf(source.file);
        sized = identity.valid;
        size = identity.size;
      }
      if (expected != nullptr) LayOutExpected(index, *expected);
      if (sized)
        result = BuildOnce(index, source, size, budget, limits, expected);
    } catch (const std::bad_alloc&) {
      result = Built::kFailed;  // the index is only a cache
    }
    built = result == Built::kDone;
    if (result == Built::kFailed) break;
  }
  HashKeys keys = index.keys;
  if (!built) index = NameTable();
  index.keys = keys;
  index.built = built;
  return built;
}

bool CoversCode(const NameTable& index, std::string_view code) {
  if (code.size() > index.keysUpTo) return false;
  return index.expectedSlots.empty() || code.empty() ||
         IsExpected(index, HashKey(code, index.keys), code);
}

std::size_t SlotsOf(const NameTable& index, std::size_t& taken) {
  std::size_t slots = 0;
  taken = 0;
  for (const SlotTable& table : index.tables) {
    slots += table.count;
    for (std::size_t at = 0; at < table.count; ++at)
      taken += (index.wide ? SlotAt<true>(table, at)
                           : SlotAt<false>(table, at)) != 0;
  }
  return slots;
}

void AddExpectedCode(ExpectedCodes& expected, std::string_view code) {
  if (code.size() > UINT32_MAX - expected.bytes.size()) throw std::bad_alloc();
  expected.bytes.insert(expected.bytes.end(), code.begin(), code.end());
  expected.ends.push_back(static_cast<std::uint32_t>(expected.bytes.size()));
}

namespace {

// Where the first line of `code` in `index` over `source` has its key
// (for the empty code, where the line starts), `lineAt`, and where its
// name begins, `nameAt`.  Over a file, given `name`, the key found is read
// with its name, which is set, and `named` then.  False when no line has
// it, and after a failed read (recorded).
bool FindNameAt(const NameTable& index, const NameSource& source,
                std::string_view code, std::uint64_t& lineAt,
                std::uint64_t& nameAt, Text* name = nullptr,
                bool* named = nullptr) {
  if (!index.built) return false;
  if (code.empty()) {
    if (index.emptyKeyLine == 0) return false;
    lineAt = nameAt = index.emptyKeyLine - 1;
    return true;
  }
  if (!MayBeKey(code)) return false;
  const std::uint64_t offsetMask = OffsetMaskFor(index.offsetBits);
  const std::uint64_t hash = HashKey(code, index.keys);
  const std::uint64_t fingerprint = FingerprintOf(index, hash);
  Text buffer;
  // The tables in file order: the first line of a key lies in the first
  // table that holds it, first along its probe there.
  for (const SlotTable& table : index.tables) {
    for (std::size_t at = HomeSlot(hash, table.count);;
         at = NextSlot(at, table.count)) {
      const std::uint64_t slot =
          index.wide ? SlotAt<true>(table, at) : SlotAt<false>(table, at);
      if (slot == 0) break;
      if ((slot & ~offsetMask) != fingerprint) continue;
      std::uint64_t offset = (slot & offsetMask) - 1;
      bool failed = false;
      bool isKey = false;
      if (source.file != os::kNoFile && name != nullptr) {
        isKey = KeyAndNameAt(source, offset, code, buffer, *name, failed);
        *named = isKey;
      } else {
        isKey = KeyIsAt(source, offset, code, std::string_view(), 0, buffer,
                        failed);
      }
      if (isKey) {
        lineAt = offset;
        nameAt = offset + code.size();
        return true;
      }
      if (failed) return false;
    }
  }
  return false;
}

}  // namespace

bool LookUpName(const NameTable& index, const NameSource& source,
                std::string_view code, Text& name, std::uint64_t* lineAt) {
  std::uint64_t keyAt = 0;
  std::uint64_t nameAt = 0;
  bool named = false;
  if (!FindNameAt(index, source, code, keyAt, nameAt, &name, &named))
    return false;
  if (lineAt != nullptr) *lineAt = keyAt;
  return named || NameFrom(source, nameAt, name);
}

bool LookUpNameInPlace(const NameTable& index, std::string_view content,
                       std::string_view code, std::string_view& name) {
  NameSource source;
  source.content = content;
  std::uint64_t lineAt = 0;
  std::uint64_t nameAt = 0;
  if (!FindNameAt(index, source, code, lineAt, nameAt)) return false;
  name = NameIn(content, nameAt);
  return true;
}

}  // namespace konvtal
