// The copy of a file that cannot be read from its start again (a pipe, a
// FIFO, a device), which stands in for it at every open: all its bytes, in
// memory while they fit in keptContent (kept_copy.h), beyond that in an
// unnamed temporary file (os::CreateUnnamedTemporary), served at offsets
// like a regular file.  The temporary file is a cache: where it cannot be
// made or written the bytes stay in memory, as far as memory goes.
#ifndef KONVTAL_NAMES_FIXED_COPY_H_
#define KONVTAL_NAMES_FIXED_COPY_H_

#include "platform/files.h"
#include "names/kept_copy.h"

namespace konvtal {

// Reads the file open as `source` to its end into a new, trusted copy in
// `kept`: kFixedFile, or kTemporaryFile past `kept.limits.keptContent` or
// where memory ran out.  False, with no copy, after recording a failed read
// of `source`, or kNotEnoughMemory when the bytes fit neither, or pass the
// limits' pipeBytes in all or their pipeInMemory in memory: a pipe that
// never ends is read up to there and no further.
bool ReadFixedCopy(KeptPart& kept, os::FileHandle source);

// Moves the bytes of a kFixedFile copy to a new temporary file, which
// holds them from then on (kTemporaryFile, the same id); false, changing
// nothing, when no such file can be made or written.
bool MoveToTemporary(KeptCopy& copy);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_FIXED_COPY_H_
