// Reading a LineFile: opening a file at its first byte, where its bytes
// come from, and its lines.
#ifndef KONVTAL_TEXT_LINE_READING_H_
#define KONVTAL_TEXT_LINE_READING_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "text/line_file.h"
#include "text/text.h"

namespace konvtal {

// Bytes asked of the system per read.  Nothing outside the layer depends on
// the size, so it is chosen for speed.
const std::size_t kReadBlockSize = std::size_t{64} * 1024;

// Where the first line of a file starts: at its first byte (byte for
// byte), or after a UTF-8 byte-order mark that begins the file
// (ByteOrderMarkIn, line_rule.h), however few bytes one read hands out.
enum class FirstLine { kAtFirstByte, kAfterByteOrderMark };

// Closes `file` if open, binds `name`, and opens the existing file at its
// first byte; a failure is recorded and leaves `file` closed.
void OpenForReading(LineFile& file, const Text& name,
                    FirstLine firstLine = FirstLine::kAtFirstByte);

// Closes `file` if open, binds `name`, and opens it for reading on
// `handle`, which stays its owner's: CloseFile lets go of it without
// closing it.  kNoFile: no handle, only bytes given by ReadFromMemory.
void OpenOnLentHandle(LineFile& file, const Text& name, os::FileHandle handle,
                      FirstLine firstLine);

// Where the next bytes of `file`, open for reading, come from, from here
// on.  ReadInOrder: the handle's reads, from where it stands.
// ReadAtOffsets: the regular file's bytes from `offset` on, read at their
// offsets, the first read asking `firstRead` bytes at most.
// ReadFromMemory: `bytes`, which stand for the file's bytes from its
// first; their owner keeps them unchanged while `file` reads them.
void ReadInOrder(LineFile& file);
void ReadAtOffsets(LineFile& file, std::uint64_t offset,
                   std::size_t firstRead = kReadBlockSize);
void ReadFromMemory(LineFile& file, std::string_view bytes);

// The offset in the file's bytes of the next byte `file` gives, read at
// offsets or from memory.
std::uint64_t ReadingOffset(const LineFile& file);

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

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_READING_H_
