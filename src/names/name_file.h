// NameFile: the name file, read from its start again and again, once for
// every data line, and the cache that spares most of that reading.  It
// reads its own bytes (name_reading.h), cutting their lines by the text
// layer's rule, and keeps a copy of the file (kept_copy.h) while the copy
// may stand in for it, and the index over that copy (name_index.h).  Every
// outcome, message, failure code and console byte is what reading the file
// line by line from its start for every data line gives (the plain
// reading): the cache only makes that faster, within the bounds below.
//
// When the copy may stand in for the file (TrustedWhenRead, kept_copy.h):
// - a regular file's copy, while the file shows the identity it had when
//   the copy was read (os::SameIdentity: device, inode, size, both times,
//   kind, owner), and only where its last change lay more than its file
//   system's window of times before that read; a file system that does
//   not stamp its files' times itself never has a trusted copy;
// - at a reopen, one look at the name (os::NameLeadsToOpenFile) that shows
//   it still leads to the file held open; any change opens the name again,
//   and the first fetch after that open checks the file against the copy;
// - while a copy is not trusted (its file changed lately), a lookup that
//   its index answers has the first fetch read the file from its first
//   byte only as far as the plain reading of that lookup would, comparing
//   with the copy, and serve the copy where they agree (changed_copy.h);
//   any other fetch reads the file whole;
// - a pipe or a device, read whole at the first open: its copy is all
//   there is of it.
//
// Its bounds (CacheLimits, kept_copy.h, the defaults in brackets; the
// index's own in name_index.h):
// - memory: a kept copy and its index together keptContent (16 MiB); an
//   index over a larger file indexOverFile (1 GiB), at most five slots a
//   keyed line met, beside one build block (256 KiB) and a key of at most
//   longestKey (64 KiB); a pipe's bytes that no temporary file takes, up
//   to pipeInMemory (1 GiB); never a line's bytes beyond its key;
// - work: an index is built in one pass over the file, every key hashed
//   once with the run's secrets, its probes bounded on average
//   (probesPerLine), then built once more with other secrets, then given
//   up; a lookup probes each of the index's few tables once;
// - a pipe is read once, to its end, up to pipeBytes (16 GiB): one that
//   gives more, or whose bytes fit nowhere, fails its open with 8, as a
//   name file that cannot be read;
// - beside a trusted copy read at offsets, what its lookups found
//   (found_names.h): foundSlots (65,536) of 24 bytes and foundBytes
//   (4 MiB) of codes and names, so that a code looked up again needs no
//   read of the file, and a code new to it one: the end test at the
//   file's start is made once for the copy, and the key found is read
//   with its name.
// Whatever the cache cannot have (memory, a failed read of its own) is
// given up for the plain reading.
//
// This header is the module's face: the run and the conversion open, look
// up, hand over the codes ahead and close through it alone.
#ifndef KONVTAL_NAMES_NAME_FILE_H_
#define KONVTAL_NAMES_NAME_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "names/changed_copy.h"
#include "names/found_names.h"
#include "names/kept_copy.h"
#include "names/name_index.h"
#include "names/name_reading.h"
#include "platform/files.h"
#include "text/text.h"

namespace konvtal {

// The index over the copy of the name file, kept while the copy's bytes
// stay the same.
struct NameIndex {
  std::uint64_t copyId = 0;   // the copy it belongs to, 0: none
  std::uint32_t lookups = 0;  // served by that copy without an index
  bool tried = false;         // built, or found not to fit
  NameTable table;
};

struct NameFile {
  NameReading reading;  // this open, and where its bytes come from
  bool opened = false;  // opened before, by OpenForRereading
  KeptPart kept;
  NameIndex index;
  // What lookups found in a trusted copy read at offsets (FindName).
  FoundNames found;
  // The codes the run expects to look up, where the data lines ahead could
  // be read: the index may hold their lines only.
  ExpectedCodes expected;
  Text line;  // the line last read by a scan line by line (name_lookup.h)
  Text name;  // the name last found, where it was not found in place
  // That scan found its line: its last end test is still to come
  // (ReopenForNextLine).
  bool endTestOwed = false;
  // The lookup about to make this open's first fetch, where the copy its
  // index was built over is not trusted: how far the file must agree
  // with the copy for the copy's answer (changed_copy.h).
  bool needKnown = false;
  LookupNeed need;
  // The end test's block after a line found so, still to be read at this
  // offset (ReopenForNextLine); 0: none.
  std::uint64_t endTestAt = 0;
};

// Opens the name file `name`, at its first line, for every data line.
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
// CloseFile lets go of it, and of the temporary file.  Failures are
// recorded as by OpenForReading.
// A byte-order mark at the file's start is not part of its first line
// (line_rule.h), however the open is served.
void OpenForRereading(NameFile& file, const Text& name);

// The first fetch after an open of `file`, where it is still due: it
// serves the copy when the file still is what it was and reads the file
// anew otherwise; a failed read there is recorded as by AtEndOfFile.
void FetchFirstIfDue(NameFile& file);

// AtEndOfFile, ReadLine and TakeLineAtHand (line_reading.h) for the lines
// of this open of `file`, each after FetchFirstIfDue.
bool AtEndOfFile(NameFile& file);
void ReadLine(NameFile& file, Text& line);
bool TakeLineAtHand(NameFile& file, std::string_view& line);

// Finds the name for `code` in the name file open in `file` at its start
// (OpenForRereading), as a scan of its lines from there finds it, and
// sets `name` to it, a view where it stands (the copy's bytes in memory or
// `file`'s own), valid until the next call with `file`; false when no line
// has the key.  What the file has in memory, the index or its bytes, is
// looked up where it can be; otherwise the file is read line by line.  The scan's first end test comes first
// either way: its fetch checks the reopened file against its kept copy (or
// reads it anew), so that the lookup sees what the file now holds.  Every
// end test and line read is followed by the failure test
// (report/failure.h), which ends the run where one failed.
bool FindName(NameFile& file, std::string_view code, std::string_view& name);

// After the output line of a data line is written: the end test that a scan
// line by line still makes after its match (its loop asks for the end
// before it looks at what it found), then the name file opened at its
// start again as `name` for the next data line (OpenForRereading), each
// followed by the failure test.
void ReopenForNextLine(NameFile& file, const Text& name);

// The most codes of the data lines ahead that the index of `file` may be
// limited to, read from a regular data file of `dataBytes` bytes: 0 where
// a hint does not pay (the name file is no regular file of the limits'
// namesForAhead bytes, or the data is larger than their dataAhead).
std::size_t CodesAheadWanted(const NameFile& file, std::uint64_t dataBytes);

// Hands `file` the codes of every data line to come, in order, for an index
// of their lines only; a code it was not given later has the whole index
// built.
void ExpectCodes(NameFile& file, ExpectedCodes codes);

// CloseFile, CloseIfOpen, HoldsFileNamed and HandleOf (line_file.h) for
// the name file; HandleOf gives the handle its bytes are read from
// (ReadingHandle, name_reading.h).  CloseFile also lets go of the sharing
// rule and of a temporary file that stands in for the name file; the rest
// of the copy stays.
void CloseFile(NameFile& file);
void CloseIfOpen(NameFile& file);
bool HoldsFileNamed(const NameFile& file, const Text& name);
os::FileHandle HandleOf(const NameFile& file);

// The id of the copy whose bytes this open of `file` shows once its first
// byte was fetched, the same for copies of the same bytes: bytes in memory
// (read by this open, or trusted), or a trusted copy of a regular file read
// at offsets.  0 when there is none.
std::uint64_t CopyIdServing(const NameFile& file);

// The copy serving this open of `file` once its first byte was fetched,
// when it may be trusted to show the file's bytes for as long as it keeps
// serving (an index built over it stays valid while its id is the same);
// null otherwise.
const KeptCopy* TrustedCopy(const NameFile& file);

// True, with `content`, when this open of `file` is served from bytes in
// memory that hold all it gives, fetched at its first fetch: the file's
// bytes from its first, a byte-order mark included.
bool WholeInMemory(const NameFile& file, std::string_view& content);

// Frees the bytes of the copy serving `file`, keeping the rest of the
// copy; reading goes on where it stood, from the file where it is a
// regular one, or from an unnamed temporary file that the bytes of a pipe
// move to (its copy still trusted, the same id).  False, changing nothing,
// when there are no such bytes or they cannot be moved.
bool KeepIdentityOnly(NameFile& file);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_NAME_FILE_H_
