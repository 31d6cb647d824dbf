// The inner parts of a LineFile, the text layer's own: included by its
// sources and their tests only.
#ifndef KONVTAL_TEXT_LINE_FILE_PARTS_H_
#define KONVTAL_TEXT_LINE_FILE_PARTS_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/files.h"
#include "text/line_file.h"
#include "text/line_reading.h"
#include "text/text.h"

namespace konvtal {

const std::size_t kWriteBlockSize = 128;

// Where the bytes of an open for reading come from.  Only ServeFrom changes
// it.
enum class Serving {
  kFile,           // blocks read in order from the file
  kFileAtOffsets,  // the regular file, read at `fileOffset`
  kMemory,         // bytes its owner gave (ReadFromMemory): nothing to fetch
};

// Where reading stands: the bytes at hand and where the next ones lie.
struct ReadingPart {
  Serving serving = Serving::kFile;
  FirstLine firstLine = FirstLine::kAtFirstByte;  // set by the latest open
  std::vector<char> buffer;    // the block read last
  const char* data = nullptr;  // `buffer`, or the owner's bytes
  std::size_t pos = 0;         // of the next byte in `data`
  std::size_t count = 0;       // bytes at `data`
  bool ended = false;  // served from the file: its physical end, or a failed
                       // read, was met
  std::uint64_t fileOffset = 0;  // of the first byte not yet at `data`
  std::size_t nextRead = kReadBlockSize;  // bytes the next fetch asks for
};

// Bytes waiting to reach the system, one block at most.
struct WritingPart {
  char buffer[kWriteBlockSize] = {};
  std::size_t count = 0;
  // A character device sees every line, and so does the standard output
  // when the file writes through it beside the console.
  bool passOnAtLineEnd = false;
};

struct LineFileParts {
  Text name;  // bound by the latest open, kept after closing
  LineFileState state = LineFileState::kClosed;
  os::FileHandle handle = os::kNoFile;  // read or written, by `state`
  bool ownsHandle = true;  // CloseFile closes `handle` (OpenOnLentHandle)
  bool isConsole = false;  // the standard output (StandardOutputFile)
  ReadingPart reading;
  WritingPart writing;
};

inline LineFileParts& Parts(LineFile& file) {
  return *std::launder(reinterpret_cast<LineFileParts*>(file.room));
}
inline const LineFileParts& Parts(const LineFile& file) {
  return *std::launder(reinterpret_cast<const LineFileParts*>(file.room));
}

// Every change of where an open's bytes come from goes through here.  From
// the file nothing is at hand and the next bytes lie at `fileOffset`, the
// next fetch asking `nextRead` bytes at most; from memory, `bytes` are at
// hand from their first.
void ServeFrom(LineFile& file, Serving serving, std::uint64_t fileOffset = 0,
               std::size_t nextRead = kReadBlockSize,
               std::string_view bytes = std::string_view());

// For writing (line_writing.cc): opens a StandardOutputFile that is closed
// on the standard output; anything else is left as it is.  A failure leaves
// it closed, for the write to report.
void OpenConsoleIfClosed(LineFile& file);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_FILE_PARTS_H_
