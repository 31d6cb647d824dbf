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
#include <memory>
#include <string_view>
#include <vector>

#include "platform/os.h"
#include "text/text.h"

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

  // A file that is read again and again (reopened while open for reading)
  // is kept in memory, and a reopen of it unchanged is served from there.
  bool reopened = false;
  bool keepContent = false;  // the next fetch reads it whole and keeps it
  os::FileIdentity identity = {false, 0, 0, 0, 0};
  std::uint64_t contentId = 0;  // nonzero while served from kept content
  std::shared_ptr<const std::vector<char>> keptBytes;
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
// open.  Closing a closed file records 103.  The console passes its bytes on
// and keeps the standard output open.
void CloseFile(LineFile& file);

// Gives the file `from` the name `to`, never replacing an existing file.
void RenameFile(const Text& from, const Text& to);

// The console: the process's standard output, opened at its first write.
LineFile& Console();

// Memory that kept file content and the indexes built over it may take
// together.
const std::size_t kKeptContentLimit = std::size_t{16} * 1024 * 1024;

// Nonzero when `file` is open for reading and served whole from content
// kept in memory; the same number for as long as that content is the same.
std::uint64_t KeptContentId(const LineFile& file);

// The bytes of the whole file, valid while KeptContentId(file) is nonzero.
std::string_view KeptContent(const LineFile& file);

// The next line of `content` from `pos` by the rules of ReadLine, moving
// `pos` past its line end; false at the end (SUB or no bytes left).
bool NextLineIn(std::string_view content, std::size_t& pos,
                std::string_view& line);

#endif  // KONVTAL_TEXT_LINE_FILE_H_
