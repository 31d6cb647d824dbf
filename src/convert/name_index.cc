#include "convert/name_index.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "convert/name_line.h"
#include "platform/process.h"
#include "text/line_rule.h"
#include "text/rereading.h"

namespace konvtal {

namespace {

// An index is the table of slots, then the entry of the first line whose
// key is empty, then the count of offset bits.  An entry holds the line's
// offset, one higher so that 0 marks a free slot, in its low offset bits,
// as many as the source's size needs; the bits above hold a fingerprint of
// the line's key, so that a probe that meets another key seldom reads its
// line.
const std::size_t kTrailingEntries = 2;

// Bytes asked of the file at a time while building from it; a line that
// does not fit in kLongestBuildLine gives up the index.
const std::size_t kBuildBlockSize = std::size_t{256} * 1024;
const std::size_t kLongestBuildLine = std::size_t{1} << 20;

struct KeyHash {
  std::size_t slot;          // where its probe starts
  std::uint32_t fingerprint;  // in the bits above the offset
};

KeyHash HashKey(std::string_view key, std::size_t slots,
                std::uint32_t offsetBits) {
  std::uint64_t hash = std::hash<std::string_view>()(key);
  std::uint32_t mixed = static_cast<std::uint32_t>(hash ^ (hash >> 32));
  // The slot comes from the high bits of the mixed hash, the fingerprint
  // from the low bits of the hash.
  return {static_cast<std::size_t>((std::uint64_t{mixed} * slots) >> 32),
          static_cast<std::uint32_t>((hash & 0xFFFFFFFFu) << offsetBits)};
}

std::uint32_t OffsetMask(std::uint32_t offsetBits) {
  return static_cast<std::uint32_t>((std::uint64_t{1} << offsetBits) - 1);
}

// The fewest bits that hold every entry's offset of a source of `size`
// bytes: offsets one higher, up to the size.
std::uint32_t OffsetBitsFor(std::uint64_t size) {
  std::uint32_t bits = 1;
  while (bits < 64 && (size >> bits) != 0) ++bits;
  return bits;
}

// The lines of a source with their offsets.  From memory they are views
// into the content; from a file they come through a block that moves on.
struct SourceLines {
  const NameSource* source;
  std::vector<char> block;
  std::string_view window;  // bytes from `windowOffset` of the file
  std::uint64_t windowOffset = 0;
  std::size_t pos = 0;  // in `window`
  bool atFileEnd = false;
  bool failed = false;  // a read failed, or a line was too long
};

void StartLines(SourceLines& lines, const NameSource& source) {
  lines.source = &source;
  if (source.file == nullptr) {
    lines.window = source.content;
    lines.pos = ByteOrderMarkIn(source.content);
    lines.atFileEnd = true;
  }
}

// Moves the unread bytes to the front of the block and reads more.
bool ReadMore(SourceLines& lines) {
  std::size_t kept = lines.window.size() - lines.pos;
  if (lines.block.empty()) lines.block.resize(kBuildBlockSize);
  if (kept == lines.block.size()) {
    if (kept >= kLongestBuildLine) return false;
    lines.block.resize(2 * kept);
  }
  if (kept > 0)
    std::memmove(lines.block.data(), lines.window.data() + lines.pos, kept);
  lines.windowOffset += lines.pos;
  lines.pos = 0;
  std::size_t got = 0;
  if (!ReadBytesAt(*lines.source->file, lines.windowOffset + kept,
                   lines.block.data() + kept, lines.block.size() - kept, got))
    return false;
  lines.window = std::string_view(lines.block.data(), kept + got);
  lines.atFileEnd = got == 0;
  // Until the first line of the file has started, its first bytes may
  // still show a byte-order mark, however few of them a read handed out.
  if (lines.windowOffset == 0 && lines.pos == 0)
    lines.pos = ByteOrderMarkIn(lines.window);
  return true;
}

// The next line of `lines` and its key, cut in one pass, with its offset;
// false at the end, and after a failed read or a line too long.
bool NextSourceLine(SourceLines& lines, KeyedLine& keyed,
                    std::uint64_t& offset) {
  for (;;) {
    std::size_t left = lines.window.size() - lines.pos;
    if (left == 0 && lines.atFileEnd) return false;
    if (left > 0) {
      const char* start = lines.window.data() + lines.pos;
      if (*start == kSUB) return false;
      keyed = CutKeyedLine(start, left);
      // A line that may go on (or whose CR may be followed by its LF) in
      // bytes not read yet is cut again once they are.
      if (lines.atFileEnd || (keyed.cut.stop != LineStop::kBytesEnd &&
                              keyed.cut.stop != LineStop::kCrAtBytesEnd)) {
        offset = lines.windowOffset + lines.pos;
        lines.pos += keyed.cut.span + LineEndLength(keyed.cut.stop);
        return true;
      }
    }
    if (!ReadMore(lines)) {
      lines.failed = true;
      return false;
    }
  }
}

// An upper bound of the lines of `source` that have a key, and its size:
// every line end is a CR, and a keyed line takes three bytes at least (a
// key, a blank and a line end, which only the last line may lack).
bool CountKeyedLines(const NameSource& source, std::uint64_t& count,
                     std::uint64_t& size) {
  std::uint64_t lineEnds = 0;
  size = 0;
  if (source.file == nullptr) {
    lineEnds = LineEndsIn(source.content);
    size = source.content.size();
  } else {
    std::vector<char> block(kBuildBlockSize);
    for (;;) {
      std::size_t got = 0;
      if (!ReadBytesAt(*source.file, size, block.data(), block.size(), got))
        return false;
      if (got == 0) break;
      lineEnds += LineEndsIn(std::string_view(block.data(), got));
      size += got;
    }
  }
  count = std::min(lineEnds, size / 3) + 1;
  return true;
}

// The line at `offset` of `source`; `buffer` holds it when read from the
// file.  False after a failed read.
bool LineAt(const NameSource& source, std::uint64_t offset, Text& buffer,
            std::string_view& line) {
  if (source.file == nullptr) {
    std::size_t pos = static_cast<std::size_t>(offset);
    if (!NextLineIn(source.content, pos, line)) line = std::string_view();
    return true;
  }
  // Read on until the line's end, or the file's, has been seen.
  const std::size_t kStep = 512;
  buffer.clear();
  for (;;) {
    std::size_t had = buffer.size();
    buffer.resize(had + kStep);
    std::size_t got = 0;
    if (!ReadBytesAt(*source.file, offset + had, &buffer[had], kStep, got))
      return false;
    buffer.resize(had + got);
    LineCut cut = CutLine(buffer.data() + had, got);
    if (got == 0 || cut.stop != LineStop::kBytesEnd) {
      line = std::string_view(buffer.data(), had + cut.span);
      return true;
    }
  }
}

// Puts each entry in the first free slot from its own, in order.
void ClaimSlots(std::vector<std::uint32_t>& index, std::size_t count,
                const std::size_t* slots, const std::uint32_t* entries,
                std::size_t batched) {
  for (std::size_t i = 0; i < batched; ++i) {
    std::size_t at = slots[i];
    while (index[at] != 0) at = at + 1 == count ? 0 : at + 1;
    index[at] = entries[i];
  }
}

// What the open name file has: its whole copy, or the file.
NameSource SourceOf(LineFile& file) {
  NameSource source;
  if (!WholeInMemory(file, source.content)) source.file = &file;
  return source;
}

NameSearch Searched(bool found) {
  return found ? NameSearch::kFound : NameSearch::kMissing;
}

// Builds `index` over the copy `copyId` once, at the first lookup in it.
// When the copy's bytes and the index together would take more memory than
// kept content may, the bytes are given up and the index is built over the
// file, with a budget of its own: its cost stays one lookup per data line
// at any size of the name file.
void IndexOnce(LineFile& file, std::uint64_t copyId, NameIndex& index) {
  if (index.copyId == copyId) return;  // built, or found too large
  index.copyId = copyId;
  NameSource source = SourceOf(file);
  if (source.file == nullptr &&
      BuildNameIndex(index.slots, source,
                     file.kept.limits.keptContent - source.content.size()))
    return;
  if (source.file != nullptr || KeepIdentityOnly(file))
    BuildNameIndex(index.slots, SourceOf(file), file.kept.limits.indexOverFile);
}

}  // namespace

bool BuildNameIndex(std::vector<std::uint32_t>& index, const NameSource& source,
                    std::size_t budget) {
  index = std::vector<std::uint32_t>();
  std::uint64_t lines = 0;
  std::uint64_t size = 0;
  if (!CountKeyedLines(source, lines, size)) return false;
  std::uint32_t offsetBits = OffsetBitsFor(size);
  if (offsetBits > 32) return false;  // 4 GiB and more
  std::uint32_t offsetMask = OffsetMask(offsetBits);
  // At most two thirds of the slots are taken, which keeps probes short.
  std::uint64_t slots = lines + lines / 2 + 1;
  if ((slots + kTrailingEntries) > budget / sizeof(std::uint32_t))
    return false;
  std::size_t count = static_cast<std::size_t>(slots);
  // The memory is asked for first and filled after: only memory not yet
  // touched can get large pages.
  index.reserve(count + kTrailingEntries);
  os::PreferLargePages(index.data(), index.capacity() * sizeof index[0]);
  index.assign(count + kTrailingEntries, 0);
  index[count + 1] = offsetBits;
  std::size_t taken = 0;
  // Slots are claimed a batch at a time, in file order, their memory asked
  // for ahead: in a large table nearly every claim would otherwise wait
  // for memory.
  const std::size_t kBatch = 32;
  std::size_t batchSlots[kBatch];
  std::uint32_t batchEntries[kBatch];
  std::size_t batched = 0;
  SourceLines all;
  StartLines(all, source);
  KeyedLine keyed;
  std::uint64_t offset = 0;
  while (NextSourceLine(all, keyed, offset)) {
    // A file that grew since it was counted could have lines beyond the
    // offsets' bits, or fill the table.
    if (offset + 1 > offsetMask) {
      all.failed = true;
      break;
    }
    std::uint32_t entry = static_cast<std::uint32_t>(offset + 1);
    if (keyed.key.empty()) {
      if (index[count] == 0) index[count] = entry;
      continue;
    }
    if (++taken >= count) {
      all.failed = true;
      break;
    }
    KeyHash hash = HashKey(keyed.key, count, offsetBits);
    batchSlots[batched] = hash.slot;
    batchEntries[batched] = entry | hash.fingerprint;
    __builtin_prefetch(&index[batchSlots[batched]], 1);
    if (++batched == kBatch) {
      ClaimSlots(index, count, batchSlots, batchEntries, batched);
      batched = 0;
    }
  }
  ClaimSlots(index, count, batchSlots, batchEntries, batched);
  if (all.failed) index = std::vector<std::uint32_t>();
  return !all.failed;
}

bool LookUpName(const std::vector<std::uint32_t>& index,
                const NameSource& source, std::string_view code, Text& name) {
  std::size_t count = index.size() - kTrailingEntries;
  std::uint32_t offsetBits = index[count + 1];
  std::uint32_t offsetMask = OffsetMask(offsetBits);
  Text buffer;
  std::string_view line;
  if (code.empty()) {
    if (index[count] == 0 || !LineAt(source, index[count] - 1, buffer, line))
      return false;
    name.assign(ParseNameLine(line).name);
    return true;
  }
  KeyHash hash = HashKey(code, count, offsetBits);
  for (std::size_t at = hash.slot; index[at] != 0;
       at = at + 1 == count ? 0 : at + 1) {
    if ((index[at] & ~offsetMask) != hash.fingerprint) continue;
    if (!LineAt(source, (index[at] & offsetMask) - 1, buffer, line))
      return false;
    NameLineParts parts = ParseNameLine(line);
    if (parts.key == code) {
      name.assign(parts.name);
      return true;
    }
  }
  return false;
}

KeyedLine CutKeyedLine(const char* start, std::size_t left) {
  // The bytes that TrimLeading drops, as far as the line goes.
  std::size_t at = 0;
  while (at < left && static_cast<unsigned char>(start[at]) <= 32 &&
         start[at] != kCR && start[at] != kSUB)
    ++at;
  std::size_t keyStart = at;
  // The key runs to the first blank; a "!" before it cuts the comment,
  // which leaves the line no blank, and a line end leaves it none either.
  while (at < left && start[at] != ' ' && start[at] != '!' &&
         start[at] != kCR && start[at] != kSUB)
    ++at;
  KeyedLine keyed;
  if (at < left && start[at] == ' ')
    keyed.key = std::string_view(start + keyStart, at - keyStart);
  LineCut rest = CutLine(start + at, left - at);
  keyed.cut = LineCut{at + rest.span, rest.stop};
  return keyed;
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

NameSearch FindName(LineFile& file, NameIndex& index, std::string_view code,
                    Text& name) {
  const KeptCopy* copy = TrustedCopy(file);
  if (copy == nullptr) {
    index = NameIndex();  // its copy is gone
  } else {
    IndexOnce(file, copy->id, index);
    if (!index.slots.empty())
      return Searched(LookUpName(index.slots, SourceOf(file), code, name));
  }
  std::string_view content;
  if (WholeInMemory(file, content))
    return Searched(ScanForName(content, code, name));
  return NameSearch::kNotSearched;
}

}  // namespace konvtal
