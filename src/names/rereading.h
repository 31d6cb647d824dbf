// Rereading a LineFile: a file read from its start again and again, kept
// in memory (kept_copy.h) while the copy may stand in for it, and the reads
// at an offset that an index over the file makes.
#ifndef KONVTAL_NAMES_REREADING_H_
#define KONVTAL_NAMES_REREADING_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "names/kept_copy.h"
#include "text/line_file.h"
#include "text/text.h"

namespace konvtal {

// OpenForReading for a file that is read from its start again and again.
// A regular file is read whole at the first fetch after an open and kept,
// or, when larger than its limits' keptContent (file.kept.limits), only its
// identity is kept; the first fetch after a later open checks the file
// against the copy (see kept_copy.h) and serves the copy or reads the file
// again.  While a trusted copy serves, a later open is one look at the name
// (os::NameLeadsToOpenFile) that keeps the handle held, unless the look
// shows a change: only then is the name opened again, with what that open
// meets (a removed file, a folder, no right to read).  Anything else (a
// pipe, a device) is read whole at the first open into a trusted copy
// (fixed_copy.h), and every later open serves that copy without asking the
// system: from memory, or, past keptContent, served at offsets from an
// unnamed temporary file as a regular file too large to keep is; only when
// its bytes fit nowhere does the first open fail, with 8.  The sharing rule
// is held from one open to the next while the name leads to the same file;
// CloseFile lets go of it, and of the temporary file.
// A byte-order mark at the file's start is not part of its first line
// (line_rule.h), however the open is served.
void OpenForRereading(LineFile& file, const Text& name);

// The id of the copy whose bytes this open of `file` shows once its first
// byte was fetched, the same for copies of the same bytes: bytes in memory
// (read by this open, or trusted), or a trusted copy of a regular file read
// at offsets.  0 when there is none.
std::uint64_t CopyIdServing(const LineFile& file);

// The copy serving this open of `file` once its first byte was fetched,
// when it may be trusted to show the file's bytes for as long as it keeps
// serving (an index built over it stays valid while its id is the same);
// null otherwise.
const KeptCopy* TrustedCopy(const LineFile& file);

// True, with `content`, when this open of `file` is served from bytes in
// memory that hold all it gives, fetched at its first fetch: the file's
// bytes from its first, a byte-order mark included.
bool WholeInMemory(const LineFile& file, std::string_view& content);

// Frees the bytes of the copy serving `file`, keeping the rest of the
// copy; reading goes on where it stood, from the file where it is a
// regular one, or from an unnamed temporary file that the bytes of a pipe
// move to (its copy still trusted, the same id).  False, changing nothing,
// when there are no such bytes or they cannot be moved.
bool KeepIdentityOnly(LineFile& file);

// Reads up to `capacity` bytes at `offset` of the regular file open in
// `file`, as they are now; false after recording a failure.
bool ReadBytesAt(const LineFile& file, std::uint64_t offset, char* buffer,
                 std::size_t capacity, std::size_t& got);

// For the reader (line_reading.cc): the first fetch after an open by
// OpenForRereading, which serves the copy when the file still is what it
// was and reads the file anew otherwise; false as FetchBlock.
bool FetchFirst(LineFile& file);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_REREADING_H_
