// LineFile: a file read or written as lines of bytes.
//
// Reading: lines by the rule of line_rule.h; the SUB that ends the file is
// never consumed.  Lines have no length limit.
// Writing: bytes reach the system in whole 128-byte blocks, the remainder at
// CloseFile, and at every line end when the file is a character device.
// Every failure is recorded as the pending failure code (pending_failure.h) and
// nothing else: callers decide what a failure means.
#ifndef KONVTAL_TEXT_LINE_FILE_H_
#define KONVTAL_TEXT_LINE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/os.h"
#include "text/kept_copy.h"
#include "text/text.h"

namespace konvtal {

enum class LineFileState { kClosed, kOpenForReading, kOpenForWriting };

const std::size_t kWriteBlockSize = 128;

// Where reading stands: the bytes at hand and where the next ones lie.
struct ReadingPart {
  std::vector<char> buffer;    // the block read last
  const char* data = nullptr;  // `buffer`, or the kept copy's bytes
  std::size_t pos = 0;         // of the next byte in `data`
  std::size_t count = 0;       // bytes at `data`
  bool ended = false;  // the physical end, or a failed read, was met
  bool positional = false;       // blocks are read at `fileOffset`
  std::uint64_t fileOffset = 0;  // of the first byte not yet at `data`
};

// Bytes waiting to reach the system, one block at most.
struct WritingPart {
  char buffer[kWriteBlockSize];
  std::size_t count = 0;
  bool passOnAtLineEnd = false;  // a character device sees every line
};

// A file read from its start again and again (OpenForRereading) is kept
// in memory; the copy is checked at the first fetch after every open.
struct KeptPart {
  bool rereading = false;     // opened by OpenForRereading last
  bool checkAtFetch = false;  // the next fetch checks the copy first
  bool servedByCopy = false;  // this open is served by `copy`
  std::uint64_t copiesRead = 0;  // the id of the latest copy read
  KeptCopy copy;
};

struct LineFile {
  Text name;  // bound by the latest open, kept after closing
  LineFileState state = LineFileState::kClosed;
  os::FileHandle handle = os::kNoFile;  // read or written, by `state`
  bool isConsole = false;  // the standard output (StandardOutputFile)
  ReadingPart reading;
  WritingPart writing;
  KeptPart kept;
};

// Longest file name the layer accepts; a longer one is refused (code 3),
// never shortened.
const std::size_t kMaxNameLength = 259;

// Closes `file` if open, binds `name`, and creates or empties the file, or
// opens it as `mode` says otherwise.  A file the system reports no kind for
// fails with 105.
void OpenForWriting(LineFile& file, const Text& name,
                    os::CreateMode mode = os::CreateMode::kEmpty);

// Closes `file` if open, binds `name`, and opens the existing file at its
// first byte.
void OpenForReading(LineFile& file, const Text& name);

// OpenForReading for a file that is read from its start again and again.
// A regular file is read whole at the first fetch after an open and kept,
// or, when larger than kKeptContentLimit, only its identity is kept; the
// first fetch after a later open checks the file against the copy (see
// kept_copy.h) and serves the copy or reads the file again.  Anything else
// (a pipe, a device) is read whole at the first open, and every later open
// serves that copy without asking the system; one larger than
// kKeptContentLimit fails the first open with 8.
void OpenForRereading(LineFile& file, const Text& name);

// Sets `line` to the next line without its line end ("" at the end).
// 104 when `file` is not open for reading.
void ReadLine(LineFile& file, Text& line);

// True when the next byte is SUB or none is left; consumes nothing.
// 104 (and true) when `file` is not open for reading.
bool AtEndOfFile(LineFile& file);

// Appends bytes; 105 when `file` is not open for writing.
void WriteText(LineFile& file, std::string_view text);

// Appends bytes and CR LF.  The line end on a closed file records 103.
void WriteLine(LineFile& file, std::string_view text = std::string_view());

// Passes waiting bytes on and closes; a file that cannot pass them on stays
// open.  Closing a closed file records 103.  A StandardOutputFile passes its
// bytes on and keeps the standard output open.
void CloseFile(LineFile& file);

// Gives the file `from` the name `to`, never replacing an existing file.
void RenameFile(const Text& from, const Text& to);

// A file bound to the process's standard output, opened at its first write
// (again after CloseFile); CloseFile passes its bytes on and keeps the
// standard output open.
LineFile StandardOutputFile();

// Memory that a kept copy and the index built over it may take together.
const std::size_t kKeptContentLimit = std::size_t{16} * 1024 * 1024;

// The copy serving this open of `file` once its first byte was fetched,
// when it may be trusted to show the file's bytes for as long as it keeps
// serving (an index built into it then stays valid); null otherwise.
KeptCopy* TrustedCopy(LineFile& file);

// True, with `content`, when this open of `file` is served from bytes in
// memory that hold all it gives, fetched at its first fetch.
bool WholeInMemory(const LineFile& file, std::string_view& content);

// Frees the bytes of the copy serving `file`, a regular file, keeping the
// rest of the copy; reading goes on from the file where it stood.  False,
// changing nothing, when there are no such bytes.
bool KeepIdentityOnly(LineFile& file);

// Reads up to `capacity` bytes at `offset` of the regular file open in
// `file`, as they are now; false after recording a failure.
bool ReadBytesAt(LineFile& file, std::uint64_t offset, char* buffer,
                 std::size_t capacity, std::size_t& got);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_FILE_H_
