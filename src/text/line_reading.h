// Reading a LineFile: opening a file at its first byte, and its lines.
#ifndef KONVTAL_TEXT_LINE_READING_H_
#define KONVTAL_TEXT_LINE_READING_H_

#include <cstddef>
#include <string_view>

#include "text/line_file.h"
#include "text/text.h"

namespace konvtal {

// Closes `file` if open, binds `name`, and opens the existing file at its
// first byte.
void OpenForReading(LineFile& file, const Text& name);

// Sets `line` to the next line without its line end ("" at the end).
// 104 when `file` is not open for reading.
void ReadLine(LineFile& file, Text& line);

// When the next line and its line end lie whole among the bytes at hand,
// sets `line` to a view of it there, valid until `file` is read again, and
// consumes it as ReadLine does; otherwise consumes nothing: false.
bool TakeLineAtHand(LineFile& file, std::string_view& line);

// True when the next byte is SUB or none is left; consumes nothing.
// 104 (and true) when `file` is not open for reading.
bool AtEndOfFile(LineFile& file);

// For the other parts of LineFile (rereading.cc, line_file.cc):

// Bytes asked of the system per read.  Nothing outside the layer can see
// the size, so it is chosen for speed.
const std::size_t kReadBlockSize = std::size_t{64} * 1024;

// Opens `name` into `file`, closed and its reading reset; false after
// recording a failure.  `again`: the file was opened under this name
// before.
bool OpenNamed(LineFile& file, const Text& name, bool again);

// Every change of how an open is served goes through here.  From the file
// (or at the first fetch) nothing is at hand and the next bytes lie at
// `fileOffset`; from a copy, its bytes are at hand from their first.
void ServeFrom(LineFile& file, Serving serving, std::uint64_t fileOffset = 0);

// At the first bytes of an open by OpenForRereading, now at hand, moves
// past a byte-order mark (line_rule.h); a file read once keeps its bytes.
void StepOverMark(LineFile& file);

// Reads the next block, up to `capacity` bytes, into the read buffer; false
// at the physical end or after a failed read (recorded), which ends reading.
bool FetchBlock(LineFile& file, std::size_t capacity = kReadBlockSize);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_READING_H_
