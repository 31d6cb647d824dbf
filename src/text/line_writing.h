// Writing a LineFile: creating a file, and bytes and lines in 128-byte
// blocks.
#ifndef KONVTAL_TEXT_LINE_WRITING_H_
#define KONVTAL_TEXT_LINE_WRITING_H_

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "platform/files.h"
#include "text/line_file.h"
#include "text/text.h"

namespace konvtal {

// Closes `file` if open, binds `name`, and creates or empties the file, or
// opens it as `mode` says otherwise.  A file the system reports no kind for
// fails with 105.
void OpenForWriting(LineFile& file, const Text& name,
                    os::CreateMode mode = os::CreateMode::kEmpty);

// Empties the file open for writing in `file`, opened without emptying
// and not written to yet, so that it can be checked first; a failure is
// recorded and leaves the file as it was.
void EmptyFile(const LineFile& file);

// Closes `file`, which created its file (CreateMode::kNew) and has written
// nothing to it, and removes that file again while its name still leads to
// it: a run that ends before it converts anything leaves no new file.
// Failures are recorded, and the file is closed in every case.
void CloseAndRemoveCreatedFile(LineFile& file);

// Appends bytes; 105 when `file` is not open for writing.
void WriteText(LineFile& file, std::string_view text);

// Appends bytes and CR LF.  The line end on a closed file records 103.
void WriteLine(LineFile& file, std::string_view text = std::string_view());

// Writes one line of `count` pieces, as WriteText of each but the last and
// WriteLine of the last would: the same bytes, blocks and failure codes.
void WriteLineOfPieces(LineFile& file, const std::string_view* pieces,
                       std::size_t count);
inline void WriteLineOfPieces(LineFile& file,
                              std::initializer_list<std::string_view> pieces) {
  WriteLineOfPieces(file, pieces.begin(), pieces.size());
}

// Passes the waiting bytes to the system; on
// failure (recorded) they are dropped and the result is false.
bool PassOn(LineFile& file);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_WRITING_H_
