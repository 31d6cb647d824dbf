// NameReading: an open of the name file read for its lines, and where its
// bytes come from.  Until the first fetch after the open has checked the
// copy (name_file.cc) they are read in order from the open's handle; from
// then on what the copy holds (CopyHolds, kept_copy.h) tells it alone: the
// handle in order where there is no copy, the copy's bytes in memory where
// it has them, and otherwise the regular file, or the unnamed temporary
// file of a pipe's bytes, read at offsets.  Its lines are cut by a
// LineCutter (line_reading.h), the first after a byte-order mark.
#ifndef KONVTAL_NAMES_NAME_READING_H_
#define KONVTAL_NAMES_NAME_READING_H_

#include <cstddef>
#include <cstdint>

#include "names/kept_copy.h"
#include "platform/files.h"
#include "text/line_reading.h"
#include "text/text.h"

namespace konvtal {

struct NameReading {
  // The name of the latest successful open, kept after closing, and whether
  // it is open for reading now.
  Text name;
  bool open = false;
  // The handle of the latest open of the name, the name file's own; kNoFile
  // when none is open (a pipe read whole is closed at once).
  os::FileHandle handle = os::kNoFile;
  // The first fetch after the open has checked the copy: from then on what
  // the copy holds is where this open's bytes come from, the one state of
  // it.
  bool checked = false;
  LineCutter lines;
};

// Opens `reading` as `name` at its first byte, not yet checked.
void StartReading(NameReading& reading, const Text& name);

// Ends `reading`; the handles it read stay their owners'.
void StopReading(NameReading& reading);

// Checks `reading` and reads it from where `copy` says, from its byte at
// `offset` on, the first read asking `firstRead` bytes at most (both for
// reads at offsets).
void Serve(NameReading& reading, const KeptCopy& copy, std::uint64_t offset = 0,
           std::size_t firstRead = kReadBlockSize);

// The handle the bytes of `reading` are read from: the temporary file that
// holds a pipe's bytes in `copy`, or the open's own; kNoFile when it is not
// open, and for a pipe's bytes in memory.
os::FileHandle ReadingHandle(const NameReading& reading, const KeptCopy& copy);

// Reads the piece `reading.lines` waits for where the bytes come from, and
// hands it over.
void FetchPiece(NameReading& reading, const KeptCopy& copy);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_NAME_READING_H_
