// What the fuzz targets share: a property check that stops the fuzzer with
// the input kept, the split of one input into two files, scratch files on
// disk, and small reference versions of the line and name rules, written
// straight from the rules with the string rules of ref_text.h, to compare the
// program's faster code with.
#ifndef KONVTAL_FUZZ_FUZZ_SUPPORT_H_
#define KONVTAL_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "text/text.h"

namespace konvtal {

// Ends the process with a report when `holds` is false; libFuzzer then
// keeps the input that broke the property.
void Require(bool holds, const char* property);

// The bytes of one input as text.
std::string_view InputText(const std::uint8_t* data, std::size_t size);

// Splits `input` at the first "#####": `first` before it, `second` after it
// (empty when the input holds none).
void SplitInput(std::string_view input, std::string_view& first,
                std::string_view& second);

// A folder of this process's own under $TMPDIR, made at the first call and
// removed when the process ends normally.
const std::string& ScratchFolder();

// The full name of the file `name` in the scratch folder.
std::string ScratchPath(const std::string& name);

// Makes the scratch folder the current directory, for a run of the program
// on plain file names, until LeaveScratchFolder.  The fuzzer itself names
// its inputs relative to where it was started.
void EnterScratchFolder();
void LeaveScratchFolder();

// Writes `bytes` to the scratch file `name` with a modification time no
// earlier write of this process has given, so that no content the program
// keeps in memory is taken for it.
void PutScratchFile(const std::string& name, std::string_view bytes);

// Makes the scratch file `name` a FIFO and starts a thread that writes
// `bytes` into it once a reader has opened it, then closes it; join the
// thread once the reader is done.  With `readerMayStop`, a reader that
// closes the FIFO early ends the writing, not the fuzzer.
std::thread FeedScratchFifo(const std::string& name, std::string_view bytes,
                            bool readerMayStop = false);

// The content of the scratch file `name`; "" when there is none.
std::string GetScratchFile(const std::string& name);

// Removes the scratch file `name` when it exists.
void RemoveScratchFile(const std::string& name);

// The most bytes one read of the system hands out, 0 for no limit, in the
// targets linked with short_reads.cc.
void LimitReads(std::size_t most);

// One line of a file and the bytes that ended it ("", CR or CR LF).
struct RefLine {
  std::string text;
  std::string end;
};

// The lines of file content by the rules of line reading: a line ends at CR
// or CR LF, a lone LF is data, SUB ends the content and no byte behind it
// counts; no empty line follows a last line end.
std::vector<RefLine> RefLines(std::string_view content);

// A data line split by the rules with FindText and SubText.
struct RefDataLine {
  bool malformed;
  Text head, code, tail;
};
RefDataLine RefSplitDataLine(const Text& line);

// A name line read by its five steps with FindText, SubText and
// TrimLeading.
struct RefNameLine {
  Text key, name;
};
RefNameLine RefParseNameLine(const Text& line);

}  // namespace konvtal

#endif  // KONVTAL_FUZZ_FUZZ_SUPPORT_H_
