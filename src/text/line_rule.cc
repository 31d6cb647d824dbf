#include "text/line_rule.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace konvtal {

LineCut CutLine(const char* start, std::size_t left) {
  // The first CR, and a SUB before it: the first of the two.  Two passes
  // of the C library's memchr cost less on a data line of some hundred
  // bytes than one portable scan for either byte (bench/README.md).
  const char* cr = static_cast<const char*>(std::memchr(start, kCR, left));
  std::size_t end = cr ? static_cast<std::size_t>(cr - start) : left;
  if (const void* sub = std::memchr(start, kSUB, end))
    end = static_cast<std::size_t>(static_cast<const char*>(sub) - start);
  return CutLineAt(start, left, end);
}

bool NextLineIn(std::string_view content, std::size_t& pos,
                std::string_view& line) {
  if (pos >= content.size() || content[pos] == kSUB) return false;
  LineCut cut = CutLine(content.data() + pos, content.size() - pos);
  line = content.substr(pos, cut.span);
  pos += cut.span + LineEndLength(cut.stop);  // nothing follows the content
  return true;
}

std::size_t LineStartOf(std::string_view content, std::size_t from,
                        std::size_t at) {
  std::size_t start = at;
  while (start > from && content[start - 1] != kCR) --start;
  if (start > from && content[start] == kLF) ++start;  // of a CR LF
  return start;
}

std::size_t LineEndsIn(std::string_view bytes) { return BytesIn(bytes, kCR); }

std::size_t BytesIn(std::string_view bytes, char byte) {
  // Eight bytes at a time: in `x` a byte is 0 exactly where `byte` stood, and
  // `y` has the high bit of exactly those bytes clear (no carry crosses a
  // byte); the multiplication sums the bytes' flags into the top byte.
  using byte_scan::kLow7;
  using byte_scan::kOnes;
  std::size_t count = 0;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
    std::uint64_t y = ((x & kLow7) + kLow7) | x;
    std::uint64_t flags = (~y >> 7) & kOnes;
    count += static_cast<std::size_t>((flags * kOnes) >> 56);
  }
  return count + static_cast<std::size_t>(
                     std::count(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.end(), byte));
}

namespace {

const std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::size_t ByteOrderMarkIn(std::string_view first) {
  return first.substr(0, kByteOrderMark.size()) == kByteOrderMark
             ? kByteOrderMark.size()
             : 0;
}

bool MayBeginByteOrderMark(std::string_view first) {
  return first.size() < kByteOrderMark.size() &&
         kByteOrderMark.substr(0, first.size()) == first;
}

}  // namespace konvtal
