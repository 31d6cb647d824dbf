// The inner parts of a LineFile, the text layer's own: included by its
// sources and their tests only.
#ifndef KONVTAL_TEXT_LINE_FILE_PARTS_H_
#define KONVTAL_TEXT_LINE_FILE_PARTS_H_

#include <cstddef>
#include <new>

#include "platform/files.h"
#include "text/line_file.h"
#include "text/line_reading.h"
#include "text/text.h"

namespace konvtal {

const std::size_t kWriteBlockSize = 128;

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
  bool isConsole = false;  // the standard output (StandardOutputFile)
  LineCutter cutter;       // the lines read
  WritingPart writing;
};

inline LineFileParts& Parts(LineFile& file) {
  return *std::launder(reinterpret_cast<LineFileParts*>(file.room));
}
inline const LineFileParts& Parts(const LineFile& file) {
  return *std::launder(reinterpret_cast<const LineFileParts*>(file.room));
}

// For writing (line_writing.cc): opens a StandardOutputFile that is closed
// on the standard output; anything else is left as it is.  A failure leaves
// it closed, for the write to report.
void OpenConsoleIfClosed(LineFile& file);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_FILE_PARTS_H_
