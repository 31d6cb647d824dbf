#include "convert/convert.h"

#include <cstdint>
#include <string_view>

#include "convert/codes_ahead.h"
#include "convert/data_line.h"
#include "names/name_file.h"
#include "report/failure.h"
#include "report/messages.h"
#include "text/line_reading.h"
#include "text/line_writing.h"

namespace konvtal {

namespace {

// What one pass works on: the files and the arguments' names, and what it
// counts.
struct Pass {
  LineFile& dataFile;
  NameFile& nameFile;
  LineFile& outputFile;
  ErrorLog& errorLog;
  const Text& outputName;
  const Text& dataName;
  const Text& namesName;
  bool anyMissing = false;  // some code was not found in the name file
  std::int32_t lineNo = 0;  // data lines read so far, the first being 1
};

void OpenErrorLogIfNeeded(Pass& pass) {
  if (!pass.errorLog.open) OpenErrorLog(pass.errorLog);
}

void ReportMalformedLine(Pass& pass, const Text& line) {
  OpenErrorLogIfNeeded(pass);
  WriteMessage(pass.errorLog.file, Message::kMalformedLine,
               {DecimalText(pass.lineNo), UpperAscii(pass.dataName), line});
  CloseFile(pass.errorLog.file);
  TestFailureCode();
  CloseFile(pass.outputFile);
  TestFailureCode();
}

void ReportNotFound(Pass& pass, std::string_view code) {
  OpenErrorLogIfNeeded(pass);
  char digits[kDecimalRoom];
  WriteMessage(pass.errorLog.file, Message::kNotFound,
               {code, DecimalDigits(pass.lineNo, digits)});
}

void WriteSummary(Pass& pass) {
  WriteMessage(pass.errorLog.file, Message::kSummary,
               {UpperAscii(pass.dataName), UpperAscii(pass.namesName),
                UpperAscii(pass.outputName)});
}

// The three parts are written from where they stand: the data line's
// where it was read, the name where the lookup left it.
void WriteOutputLine(Pass& pass, std::string_view head, std::string_view middle,
                     std::string_view tail) {
  WriteLineOfPieces(pass.outputFile, {head, middle, tail});
  TestFailureCode();
}

// The next data line, false at the end of the data file: where it lies in
// the read buffer, which nothing touches until the next data line is read,
// or, where none lies whole there, after the end test, read into `line`
// (a line at hand needs no end test: it would find no end and ask the
// system nothing).
bool ReadDataLine(Pass& pass, Text& line, std::string_view& view) {
  if (TakeLineAtHand(pass.dataFile, view)) return true;
  bool atEnd = AtEndOfFile(pass.dataFile);
  TestFailureCode();
  if (atEnd) return false;
  ReadLine(pass.dataFile, line);
  TestFailureCode();
  view = line;
  return true;
}

// The output line of a data line: its series code replaced by `name`, or,
// when the name file has none for it, kept and reported.
void WriteConvertedLine(Pass& pass, const DataLineParts& parts, bool found,
                        std::string_view name) {
  if (found) {
    WriteOutputLine(pass, parts.head, name, parts.tail);
    return;
  }
  ReportNotFound(pass, parts.code);
  pass.anyMissing = true;
  WriteOutputLine(pass, parts.head, parts.code, parts.tail);
}

}  // namespace

bool ConvertDataFile(LineFile& dataFile, NameFile& nameFile,
                     LineFile& outputFile, ErrorLog& errorLog,
                     const Text& outputName, const Text& dataName,
                     const Text& namesName) {
  Pass pass{dataFile,   nameFile, outputFile, errorLog,
            outputName, dataName, namesName};
  Text line;
  std::string_view name;  // where the name file's lookup left it
  ExpectCodesAhead(pass.dataFile, pass.nameFile);
  TestFailureCode();
  std::string_view view;
  while (ReadDataLine(pass, line, view)) {
    // Counted without overflow: past the largest count it wraps.
    pass.lineNo =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(pass.lineNo) + 1u);
    DataLineParts parts = SplitDataLine(view);
    if (parts.malformed) {
      ReportMalformedLine(pass, Text(view));
      return false;
    }
    bool found = FindName(pass.nameFile, parts.code, name);
    WriteConvertedLine(pass, parts, found, name);
    ReopenForNextLine(pass.nameFile, pass.namesName);
  }
  if (pass.anyMissing) WriteSummary(pass);
  return true;
}

}  // namespace konvtal
