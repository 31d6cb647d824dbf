// LineFile: a file read or written as lines of bytes, and its closing.
// It is opened and used through line_reading.h, line_writing.h and
// standard_output.h; names are checked by file_name.h.  Its inner parts
// are the text layer's own (line_file_parts.h).
//
// Reading: lines by the rule of line_rule.h; the SUB that ends the file is
// never consumed.  Lines have no length limit.
// Writing: bytes reach the system in whole 128-byte blocks, the remainder at
// CloseFile, and at every line end when the file is a character device.
// Every failure is recorded as the pending failure code (pending_failure.h)
// and nothing else: callers decide what a failure means.
#ifndef KONVTAL_TEXT_LINE_FILE_H_
#define KONVTAL_TEXT_LINE_FILE_H_

#include <cstddef>

#include "platform/files.h"
#include "text/text.h"

namespace konvtal {

enum class LineFileState { kClosed, kOpenForReading, kOpenForWriting };

// Room for a LineFile's inner parts, which live in place: a LineFile takes
// no memory of its own, so that the failure report can write through one
// where memory has run out.
const std::size_t kLineFileRoom = 320;

struct LineFile {
  LineFile();
  ~LineFile();
  LineFile(LineFile&& other) noexcept;
  LineFile& operator=(LineFile&& other) noexcept;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  alignas(std::max_align_t) unsigned char room[kLineFileRoom];
};

LineFileState StateOf(const LineFile& file);

// The name bound by the latest open, kept after closing.
const Text& NameOf(const LineFile& file);

// The handle read or written; kNoFile when closed.
os::FileHandle HandleOf(const LineFile& file);

// Passes waiting bytes on and closes; a file that cannot pass them on stays
// open.  Closing a closed file records 103.  A StandardOutputFile passes its
// bytes on and keeps the standard output open.
void CloseFile(LineFile& file);

// True when `file` has a file open and `name` leads to that very file; a
// name the layer refuses leads to none.
bool HoldsFileNamed(const LineFile& file, const Text& name);

// Closes `file` when it is open, as CloseFile does: the start of every open.
void CloseIfOpen(LineFile& file);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_FILE_H_
