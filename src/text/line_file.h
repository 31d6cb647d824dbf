// LineFile: a file read or written as lines of bytes, and its closing.
// Its parts are opened and used through line_reading.h, line_writing.h,
// rereading.h and standard_output.h; names are checked by file_name.h.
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
#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "names/kept_copy.h"
#include "text/text.h"

namespace konvtal {

enum class LineFileState { kClosed, kOpenForReading, kOpenForWriting };

// What a file open for reading is read as.  The name file is read from its
// start again and again (OpenForRereading): its copy is kept, and a
// byte-order mark that begins it is not part of its first line.  Every
// other file is read once, byte for byte (OpenForReading).
enum class FileRole { kReadOnce, kNameFile };

const std::size_t kWriteBlockSize = 128;

// How the current open for reading is served: where the bytes at hand come
// from and where the next ones lie.  Only ServeFrom (line_reading.h) changes
// it.
enum class Serving {
  kFile,        // blocks read in order from the file
  kFirstFetch,  // opened again: the first fetch checks the kept copy and
                // picks one of the three below
  kWholeCopy,   // the kept copy's bytes, the whole file: nothing to fetch
  kFileAtOffsets,  // the regular file, read at `fileOffset`; the kept copy
                   // identifies it (an index over it is its user's), or is
                   // it: the temporary file of a pipe's bytes
  kFixedCopy,  // the copy of a file that cannot be read from its start again
};

// Where reading stands: the bytes at hand and where the next ones lie.
struct ReadingPart {
  Serving serving = Serving::kFile;
  std::vector<char> buffer;    // the block read last
  const char* data = nullptr;  // `buffer`, or the kept copy's bytes
  std::size_t pos = 0;         // of the next byte in `data`
  std::size_t count = 0;       // bytes at `data`
  bool ended = false;  // served from the file: its physical end, or a failed
                       // read, was met
  std::uint64_t fileOffset = 0;  // of the first byte not yet at `data`
};

// Bytes waiting to reach the system, one block at most.
struct WritingPart {
  char buffer[kWriteBlockSize] = {};
  std::size_t count = 0;
  // A character device sees every line, and so does the standard output
  // when the file writes through it beside the console.
  bool passOnAtLineEnd = false;
};

// A file read from its start again and again (OpenForRereading) is kept
// in memory; the copy is checked at the first fetch after every open.
struct KeptPart {
  std::uint64_t copiesRead = 0;  // the id of the latest copy read
  KeptCopy copy;
  // While the copy is not trusted, the memory of the copy before: the next
  // open reads the file again, into it, and compares.
  CacheVector<char> spare;
  CacheLimits limits;
  os::SharedReading shared;  // the sharing rule, held from open to open
  // Whether the file system of device `timesDevice` stamps its files' times
  // (os::TimesKeptBySystem), asked once a device: on a network file system
  // each question is a round trip to the server.
  bool timesAsked = false;
  std::uint64_t timesDevice = 0;
  bool timesKept = false;
};

struct LineFile {
  Text name;  // bound by the latest open, kept after closing
  LineFileState state = LineFileState::kClosed;
  os::FileHandle handle = os::kNoFile;  // read or written, by `state`
  bool isConsole = false;  // the standard output (StandardOutputFile)
  FileRole role = FileRole::kReadOnce;  // set by the latest open for reading
  ReadingPart reading;
  WritingPart writing;
  KeptPart kept;
};

// Passes waiting bytes on and closes; a file that cannot pass them on stays
// open.  Closing a closed file records 103.  A StandardOutputFile passes its
// bytes on and keeps the standard output open.  A file opened again and
// again (OpenForRereading) lets go of its sharing rule, and of a temporary
// file that stands in for it (rereading.h).
void CloseFile(LineFile& file);

// True when `file` has a file open and `name` leads to that very file; a
// name the layer refuses leads to none.
bool HoldsFileNamed(const LineFile& file, const Text& name);

// Closes `file` when it is open, as CloseFile does: the start of every open.
void CloseIfOpen(LineFile& file);

// As CloseIfOpen, but the sharing rule of a file opened again and again
// stays held for its next open (rereading.h).
void CloseForReopening(LineFile& file);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_FILE_H_
