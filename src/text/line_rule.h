// The line rule of every file the program reads: a line ends at CR or
// CR LF, a lone LF and NUL are data, and byte 26 (SUB) ends the content.
// A file may be read with its first line after a UTF-8 byte-order mark that
// begins it (FirstLine, line_reading.h); where that mark lies is
// ByteOrderMarkIn's answer alone.
// Pure: every reader of lines, LineFile's and the name lookups' in memory
// and over the file, cuts its lines with CutLineAt from the first CR or
// SUB it finds, as CutLine or CutShortLine find it (the same cut, for long
// lines and for short ones), and nothing else.
#ifndef KONVTAL_TEXT_LINE_RULE_H_
#define KONVTAL_TEXT_LINE_RULE_H_

#include <cstddef>
#include <string_view>

#include "text/byte_scan.h"

namespace konvtal {

const char kCR = 13;
const char kLF = 10;
const char kSUB = 26;

// What stops a line within the bytes at hand.
enum class LineStop {
  kCrLf,           // CR LF ends it: the next line starts `span` + 2 on
  kCr,             // CR and another byte: the next line starts `span` + 1 on
  kCrAtBytesEnd,   // the last byte at hand is a CR that ends it: an LF
                   // that begins the next bytes belongs to its line end
  kSub,            // SUB: the content ends after the line, nothing more is
                   // consumed
  kBytesEnd,       // no line end at hand: the line may go on in the next
                   // bytes, or the file ends there
};

struct LineCut {
  std::size_t span;  // bytes of the line, from its first
  LineStop stop;
};

// The cut of the line at `start`, `left` bytes at hand, whose first CR or
// SUB is at `end` (`left` when it has neither): what stops a line, once.
inline LineCut CutLineAt(const char* start, std::size_t left,
                         std::size_t end) {
  if (end == left) return {left, LineStop::kBytesEnd};
  if (start[end] == kSUB) return {end, LineStop::kSub};
  if (end + 1 == left) return {end, LineStop::kCrAtBytesEnd};
  return {end, start[end + 1] == kLF ? LineStop::kCrLf : LineStop::kCr};
}

// Cuts the line that starts at `start`, with `left` bytes at hand.  Made
// for lines of any length (memchr).
LineCut CutLine(const char* start, std::size_t left);

// CutLine's cut, its end found eight bytes at a time: cheaper than CutLine
// where the end is a few bytes on, as in a name file, dearer on long lines.
inline LineCut CutShortLine(const char* start, std::size_t left) {
  return CutLineAt(start, left, FirstOf<kCR, kSUB>(start, left));
}

// Bytes of the line end of a line cut as `stop`: 2 for CR LF, 1 for a CR
// alone (kCrAtBytesEnd too), 0 where no line end is at hand.  Inline: every
// line of a name file's index passes here.
inline std::size_t LineEndLength(LineStop stop) {
  switch (stop) {
    case LineStop::kCrLf:
      return 2;
    case LineStop::kCr:
    case LineStop::kCrAtBytesEnd:
      return 1;
    case LineStop::kSub:
    case LineStop::kBytesEnd:
      break;
  }
  return 0;
}

// The next line of `content` from `pos`, moving `pos` past its line end;
// false at the end (SUB or no bytes left).  `content` is all there is.
bool NextLineIn(std::string_view content, std::size_t& pos,
                std::string_view& line);

// Where the line holding the byte at `at` starts, `from` being the start
// of an earlier line (or the same).
std::size_t LineStartOf(std::string_view content, std::size_t from,
                        std::size_t at);

// Line ends (CR bytes) in `bytes`: the lines of a file number at most one
// more than the line ends of all its bytes.
std::size_t LineEndsIn(std::string_view bytes);

// The bytes equal to `byte` in `bytes`, counted eight at a time.
std::size_t BytesIn(std::string_view bytes, char byte);

// The bytes of a UTF-8 byte-order mark (EF BB BF) that begins `first`, the
// first bytes of a file whose first line starts after one: 3, or 0 when
// there is none.
std::size_t ByteOrderMarkIn(std::string_view first);

// True when `first` is too short to tell: fewer bytes than a byte-order
// mark, and all of them the mark's (none included).
bool MayBeginByteOrderMark(std::string_view first);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_RULE_H_
