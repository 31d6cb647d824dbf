// LineFile: a file read or written as lines of bytes.
//
// Reading: a line ends at CR or CR LF; a lone LF and NUL are data; byte 26
// (SUB) ends the file and is never consumed.  Lines have no length limit.
// Writing: bytes reach the system in whole 128-byte blocks, the remainder at
// CloseFile, and at every line end when the file is a character device.
// Every failure is recorded as the pending failure code (failure_code.h) and
// nothing else: callers decide what a failure means.
#ifndef KONVTAL_TEXT_LINE_FILE_H_
#define KONVTAL_TEXT_LINE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "text/kept_copy.h"
#include "text/text.h"

namespace konvtal {

enum LineFileState { kClosed, kOpenForReading, kOpenForWriting };

const std::size_t kWriteBlockSize = 128;

struct LineFile {
  Text name;  // bound by the latest open, kept after closing
  LineFileState state = kClosed;
  os::FileHandle handle = os::kNoFile;
  bool isConsole = false;
  bool passOnAtLineEnd = false;

  char writeBuffer[kWriteBlockSize];
  std::size_t writeCount = 0;

  std::vector<char> readBuffer;
  const char* readData = nullptr;  // readBuffer, or the kept content
  std::size_t readPos = 0;
  std::size_t readCount = 0;
  bool readEnded = false;  // the physical end, or a failed read, was met

  // A file read from its start again and again (OpenForRereading) is kept
  // in memory; the copy is checked at the first fetch after every open.
  bool rereading = false;
  bool checkAtFetch = false;  // the next fetch checks the copy first
  bool servedByCopy = false;  // this open is served by `copy`
  bool positional = false;    // blocks are read at `fileOffset`
  std::uint64_t fileOffset = 0;
  KeptCopy copy;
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

// The next line of `content` from `pos` by the rules of ReadLine, moving
// `pos` past its line end; false at the end (SUB or no bytes left).
bool NextLineIn(std::string_view content, std::size_t& pos,
                std::string_view& line);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_FILE_H_
