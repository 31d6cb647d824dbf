// Reading lines: a LineCutter cuts the lines of a file's bytes as its
// reader hands them over, piece by piece or all at once, and a LineFile
// opened by OpenForReading reads its file in order through one.
#ifndef KONVTAL_TEXT_LINE_READING_H_
#define KONVTAL_TEXT_LINE_READING_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/line_file.h"
#include "text/text.h"

namespace konvtal {

// Bytes asked of the system per read.  Nothing outside the layer depends on
// the size, so it is chosen for speed.
const std::size_t kReadBlockSize = std::size_t{64} * 1024;

// Where the first line of a file starts: at its first byte (byte for
// byte), or after a UTF-8 byte-order mark that begins the file
// (ByteOrderMarkIn, line_rule.h), however few bytes one read hands out.
enum class FirstLine : unsigned char { kAtFirstByte, kAfterByteOrderMark };

// The piece of the file a LineCutter waits for: at most `capacity` bytes
// read into `into`, those that follow the bytes handed so far, which are
// the file's bytes from `offset` on.
struct WantedPiece {
  char* into = nullptr;
  std::size_t capacity = 0;
  std::uint64_t offset = 0;
};

// What a LineCutter does with the piece it waits for (HandPiece).
enum class PieceStage : unsigned char {
  kNone,      // no piece is waited for
  kBlock,     // the first read of a new block
  kMark,      // more first bytes of the file, to tell a byte-order mark
  kGave,      // the block is at hand: the cut asking for it goes on
  kGaveNone,  // the end, or a failed read: the cut asking for it ends
};

// Where a line being cut stands across pieces.
enum class CutStage : unsigned char {
  kNone,     // no line is being cut
  kInLine,   // its bytes so far are in the caller's line
  kAfterCr,  // a CR ended the last piece: an LF first in the next is its
};

// The lines of a file's bytes by the rule of line_rule.h (a line and its
// CR LF may cross pieces; the SUB that ends the file is never consumed).
// Its reader starts it (StartCutting, CutWholeBytes), then calls the cuts;
// a cut that returns false waits for `wanted`, which the reader reads as
// it reads its file and hands over (HandPiece) before calling the cut
// again.
struct LineCutter {
  std::vector<char> block;     // where pieces are read into
  const char* data = nullptr;  // `block`, or the bytes handed whole
  std::size_t pos = 0;         // of the next byte in `data`
  std::size_t count = 0;       // bytes at `data`
  std::uint64_t offset = 0;    // in the file, of the first byte not yet at
                               // `data`
  std::size_t nextRead = kReadBlockSize;  // bytes the next block asks for
  std::size_t got = 0;  // bytes of the block being read, at `offset`
  WantedPiece wanted;
  FirstLine firstLine = FirstLine::kAtFirstByte;
  bool ended = false;  // no more pieces come: the end or a failed read was
                       // met, or the bytes were handed whole
  // The SUB looked for ahead of the lines cut, for many lines at once: no
  // SUB lies in `data` from `pos` up to `noSubBefore`, where one stands
  // when `subFound`.
  std::size_t noSubBefore = 0;
  bool subFound = false;
  PieceStage piece = PieceStage::kNone;
  CutStage cut = CutStage::kNone;
};

// Starts `cutter` on bytes to be handed in pieces: nothing is at hand, the
// next bytes are the file's from `offset` on (0: its first byte, where
// `firstLine` applies), and the first block asks `firstRead` bytes at most.
void StartCutting(LineCutter& cutter, FirstLine firstLine,
                  std::uint64_t offset = 0,
                  std::size_t firstRead = kReadBlockSize);

// Starts `cutter` on `bytes`, all of the file's bytes from its first: no
// piece is ever waited for.  Their owner keeps them unchanged while
// `cutter` cuts them.
void CutWholeBytes(LineCutter& cutter, FirstLine firstLine,
                   std::string_view bytes);

// Hands `cutter` the piece it waits for: `got` bytes read into
// `wanted.into`, the read's failure code `code` (0: none).  A failed read
// is recorded (pending_failure.h) and ends the bytes; `got` 0 is the end.
void HandPiece(LineCutter& cutter, std::size_t got, int code);

// The offset in the file of the next byte `cutter` gives.
std::uint64_t NextOffset(const LineCutter& cutter);

// The cuts; each false while it waits for a piece.
// CutEndTest: `atEnd` true when the next byte is SUB or none is left;
// consumes nothing.
bool CutEndTest(LineCutter& cutter, bool& atEnd);
// CutNextLine: `line` set to the next line without its line end ("" at the
// end).
bool CutNextLine(LineCutter& cutter, Text& line);
// When the next line and its line end lie whole among the bytes at hand,
// sets `line` to a view of it there, valid until `cutter` is cut again or
// handed a piece, and consumes it; otherwise, and at the SUB that ends the
// bytes, consumes nothing: false.  So it needs no end test before it: a
// line it gives is one the end test would have found there.
bool CutLineAtHand(LineCutter& cutter, std::string_view& line);

// Closes `file` if open, binds `name`, and opens the existing file at its
// first byte, its lines read byte for byte; a failure is recorded and
// leaves `file` closed.
void OpenForReading(LineFile& file, const Text& name);

// Sets `line` to the next line without its line end ("" at the end).
// 104 when `file` is not open for reading.
void ReadLine(LineFile& file, Text& line);

// CutLineAtHand for the lines of `file`; false when it is not open for
// reading.
bool TakeLineAtHand(LineFile& file, std::string_view& line);

// True when the next byte is SUB or none is left; consumes nothing.
// 104 (and true) when `file` is not open for reading.
bool AtEndOfFile(LineFile& file);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_READING_H_
