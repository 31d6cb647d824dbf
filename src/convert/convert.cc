#include "convert/convert.h"

#include <cstdint>
#include <string_view>

#include "convert/data_line.h"
#include "names/name_file.h"
#include "names/name_line.h"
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
  WriteMessage(pass.errorLog.file, Message::kNotFound,
               {code, DecimalText(pass.lineNo)});
}

void WriteSummary(Pass& pass) {
  WriteMessage(pass.errorLog.file, Message::kSummary,
               {UpperAscii(pass.dataName), UpperAscii(pass.namesName),
                UpperAscii(pass.outputName)});
}

void WriteOutputLine(Pass& pass, std::string_view head,
                     std::string_view middle, std::string_view tail) {
  WriteText(pass.outputFile, head);
  WriteText(pass.outputFile, middle);
  WriteLine(pass.outputFile, tail);
  TestFailureCode();
}

// Finds the first name line whose key equals `parts.code`, reading the name
// file from its current position, its start, and writes the output line for
// it.  What the name file has in memory is looked up instead, which finds
// the same line.
bool WriteNamedLine(Pass& pass, const DataLineParts& parts, Text& nameLine) {
  // The scan's first end test.  It stays before the lookup: its fetch is
  // the one that checks the reopened name file against its kept copy (or
  // reads the file anew), so that the lookup below sees what the file now
  // holds, and a failed read there ends the run as a failed scan would.
  bool atEnd = AtEndOfFile(LinesOf(pass.nameFile));
  TestFailureCode();
  if (atEnd) return false;
  NameSearch search = FindName(pass.nameFile, parts.code, nameLine);
  TestFailureCode();
  if (search != NameSearch::kNotSearched) {
    if (search == NameSearch::kMissing) return false;
    WriteOutputLine(pass, parts.head, nameLine, parts.tail);
    return true;
  }
  bool found = false;
  for (;;) {
    // Asked once more after a match although its answer is then not used:
    // the scan's loop test asks for the end before it looks at the found
    // flag, and that end test may fetch and fail, which ends the run.
    atEnd = AtEndOfFile(LinesOf(pass.nameFile));
    TestFailureCode();
    if (atEnd || found) return found;
    ReadLine(LinesOf(pass.nameFile), nameLine);
    TestFailureCode();
    NameLineParts name = ParseNameLine(nameLine);
    if (name.key == parts.code) {
      found = true;
      WriteOutputLine(pass, parts.head, name.name, parts.tail);
    }
  }
}

}  // namespace

bool ConvertDataFile(LineFile& dataFile, NameFile& nameFile,
                     LineFile& outputFile, ErrorLog& errorLog,
                     const Text& outputName, const Text& dataName,
                     const Text& namesName) {
  Pass pass{dataFile,   nameFile, outputFile, errorLog,
           outputName, dataName, namesName};
  Text line;
  Text nameLine;
  for (;;) {
    bool atEnd = AtEndOfFile(pass.dataFile);
    TestFailureCode();
    if (atEnd) break;
    // Counted without overflow: past the largest count it wraps.
    pass.lineNo = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(pass.lineNo) + 1u);
    // The line is split where it lies in the read buffer, which nothing
    // touches until the next data line is read; one that crosses the end
    // of a block is read into `line`.
    std::string_view view;
    if (!TakeLineAtHand(pass.dataFile, view)) {
      ReadLine(pass.dataFile, line);
      TestFailureCode();
      view = line;
    }
    DataLineParts parts = SplitDataLine(view);
    if (parts.malformed) {
      ReportMalformedLine(pass, Text(view));
      return false;
    }
    if (!WriteNamedLine(pass, parts, nameLine)) {
      ReportNotFound(pass, parts.code);
      pass.anyMissing = true;
      WriteOutputLine(pass, parts.head, parts.code, parts.tail);
    }
    OpenForRereading(pass.nameFile, pass.namesName);
    TestFailureCode();
  }
  if (pass.anyMissing) WriteSummary(pass);
  return true;
}

}  // namespace konvtal
