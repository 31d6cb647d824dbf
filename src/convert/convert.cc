#include "convert/convert.h"

#include "convert/data_line.h"
#include "convert/name_index.h"
#include "convert/name_line.h"
#include "run/error_log.h"
#include "run/failure.h"

namespace {

void OpenErrorLogIfNeeded(RunState& run) {
  if (!run.logOpen) OpenErrorLog(run);
}

void ReportMalformedLine(RunState& run, const Text& line) {
  OpenErrorLogIfNeeded(run);
  WriteText(run.errorLog, "Fejl i linje ");
  WriteText(run.errorLog, DecimalText(run.lineNo));
  WriteText(run.errorLog, " ved l\xE6sning af: ");
  WriteLine(run.errorLog, UpperAscii(run.INPUTDATA));
  TestFailureCode();
  WriteLine(run.errorLog, "Indl\xE6st tekst: ");
  TestFailureCode();
  WriteLine(run.errorLog, line);
  TestFailureCode();
  CloseFile(run.errorLog);
  TestFailureCode();
  CloseFile(run.outputFile);
  TestFailureCode();
}

void ReportNotFound(RunState& run, std::string_view code) {
  OpenErrorLogIfNeeded(run);
  WriteText(run.errorLog, code);
  WriteText(run.errorLog, " ikke fundet (i linienummer: ");
  WriteText(run.errorLog, DecimalText(run.lineNo));
  WriteLine(run.errorLog, ")");
  TestFailureCode();
}

void WriteSummary(RunState& run) {
  WriteLine(run.errorLog);
  TestFailureCode();
  WriteText(run.errorLog, "**** Ovenst\xE5" "ende serier fra ");
  WriteText(run.errorLog, UpperAscii(run.INPUTDATA));
  WriteText(run.errorLog, " er ikke findet i navnefilen: ");
  WriteLine(run.errorLog, UpperAscii(run.INPUTNAVN));
  TestFailureCode();
  WriteText(run.errorLog,
            "Inds\xE6t serierne i navnefilen med tilh\xF8rende memoteknisk "
            "AREMOS-navn og k\xF8r KONVTAL.exe igen (eller ret i direkte i "
            "data-output-filen: ");
  WriteText(run.errorLog, UpperAscii(run.OUTPUTFIL));
  WriteLine(run.errorLog, ").");
  TestFailureCode();
}

void WriteOutputLine(RunState& run, std::string_view head,
                     std::string_view middle, std::string_view tail) {
  WriteText(run.outputFile, head);
  WriteText(run.outputFile, middle);
  WriteLine(run.outputFile, tail);
  TestFailureCode();
}

// Finds the first name line whose key equals `parts.code`, reading the name
// file from its current position, its start, and writes the output line for
// it.  What the name file has in memory is looked up instead, which finds
// the same line.
bool WriteNamedLine(RunState& run, const DataLineParts& parts, Text& nameLine) {
  bool atEnd = AtEndOfFile(run.nameFile);
  TestFailureCode();
  if (atEnd) return false;
  NameSearch search = FindName(run.nameFile, parts.code, nameLine);
  TestFailureCode();
  if (search != kNameNotSearched) {
    if (search == kNameMissing) return false;
    WriteOutputLine(run, parts.head, nameLine, parts.tail);
    return true;
  }
  bool found = false;
  for (;;) {
    atEnd = AtEndOfFile(run.nameFile);
    TestFailureCode();
    if (atEnd || found) return found;
    ReadLine(run.nameFile, nameLine);
    TestFailureCode();
    NameLineParts name = ParseNameLine(nameLine);
    if (name.key == parts.code) {
      found = true;
      WriteOutputLine(run, parts.head, name.name, parts.tail);
    }
  }
}

}  // namespace

bool ConvertDataFile(RunState& run) {
  run.anyMissing = false;
  run.lineNo = 0;
  Text line;
  Text nameLine;
  for (;;) {
    bool atEnd = AtEndOfFile(run.dataFile);
    TestFailureCode();
    if (atEnd) break;
    // Counted without overflow: past the largest count it wraps.
    run.lineNo = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(run.lineNo) + 1u);
    ReadLine(run.dataFile, line);
    TestFailureCode();
    DataLineParts parts = SplitDataLine(line);
    if (parts.malformed) {
      ReportMalformedLine(run, line);
      return false;
    }
    if (!WriteNamedLine(run, parts, nameLine)) {
      ReportNotFound(run, parts.code);
      run.anyMissing = true;
      WriteOutputLine(run, parts.head, parts.code, parts.tail);
    }
    OpenForRereading(run.nameFile, run.INPUTNAVN);
    TestFailureCode();
  }
  if (run.anyMissing) WriteSummary(run);
  return true;
}
