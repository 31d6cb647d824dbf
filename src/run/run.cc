#include "run/run.h"

#include "backup/backup.h"
#include "convert/convert.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "report/console.h"
#include "report/error_log.h"
#include "report/failure.h"
#include "text/line_reading.h"
#include "text/line_writing.h"
#include "text/pending_failure.h"
#include "text/rereading.h"

namespace konvtal {

namespace {

// What one run of the program works on, from start to end.
struct RunState {
  // The arguments, byte for byte as given.
  Text outputName;
  Text dataName;
  Text namesName;
  Text overwrite = "0";
  Text backupName;  // what the earlier output file is called now, if moved

  LineFile outputFile;
  LineFile dataFile;
  LineFile nameFile;
  ErrorLog errorLog;
};

const char kCannotWrite[] = "Kunne ikke skrive: ";
const char kCannotRead[] = "Kunne ikke l\xE6se: ";
const char kCannotRename[] = "Kunne ikke omd\xF8" "be: ";

void WriteUsage(RunState& run) {
  static const char* const kLogLines[] = {
      "Programmet kaldes med tre eller fire parametre:",
      "           KONVTAL <outputfil> <inputdata> <inputnavn> <overwrite>",
      "hvor:",
      "  <OUTPUTFIL> er navnet den resulterende AREMOS-kommando-fil",
      "  <INPUTDATA> er navnet p\xE5 en ASB-fil fra Statistikbanken",
      "  <INPUTNAVN> er navnet p\xE5 en fil, der indeholder par-vise serienavne",
      // One line, split in two pieces.
      ("  <OVERWRITE> angiver om outputfilen overskrives (1 = JA, alt andet = "
       "NEJ)"),
  };
  OpenErrorLog(run.errorLog);
  for (const char* line : kLogLines) {
    WriteLine(run.errorLog.file, line);
    TestFailureCode();
  }
  WriteLine(Console(),
            "Programmet kaldes med tre eller fire parametre: KONVTAL outputfil "
            "inputdata inputnavnliste overwrite");
  TestFailureCode();
  CloseFile(run.errorLog.file);
  TestFailureCode();
}

// The one-line report of a file that could not be opened (or renamed),
// which ends the run.  Files already open stay so until the process ends:
// nothing was written to them.
void ReportNotOpened(RunState& run, const char* message, const Text& name) {
  OpenErrorLog(run.errorLog);
  WriteText(run.errorLog.file, message);
  WriteLine(run.errorLog.file, UpperAscii(name));
  TestFailureCode();
  CloseFile(run.errorLog.file);
  TestFailureCode();
}

void WriteCompletionLine(const RunState& run) {
  LineFile& console = Console();
  WriteText(console, "KONVTAL f\xE6rdig med output skrevet til ");
  WriteText(console, UpperAscii(run.outputName));
  WriteText(console, ". Tjek evt. ");
  WriteText(console, UpperAscii(kErrorLogName));
  WriteLine(console, " for fejl.");
  TestFailureCode();
}

}  // namespace

int RunProgram(const std::vector<Text>& arguments,
               const RegionalSettings& settings) {
  RunState run;
  PassOnAtFailure passOn(run.outputFile, run.errorLog.file);
  if (arguments.size() < 3) {
    WriteUsage(run);
    return 0;
  }
  run.outputName = arguments[0];
  run.dataName = arguments[1];
  run.namesName = arguments[2];
  if (arguments.size() > 3) run.overwrite = arguments[3];
  // Fejl.lst must never empty one of them.
  run.errorLog.otherFiles = {run.outputName, run.dataName, run.namesName};

  os::CreateMode outputMode = os::CreateMode::kEmpty;
  if (run.overwrite != "1") {
    BackupOutcome outcome = BackupOutputFile(run.outputName, settings,
                                             os::ReadLocalClock(), run.backupName);
    run.errorLog.otherFiles.push_back(run.backupName);
    switch (outcome) {
      case BackupOutcome::kNoEarlierFile:
      case BackupOutcome::kBackedUp:
        // The name is free now; a file that takes it meanwhile belongs to
        // another run, which must not be emptied.
        outputMode = os::CreateMode::kNew;
        break;
      case BackupOutcome::kNotAFile:
        break;
      case BackupOutcome::kNotRenamed:
        ReportNotOpened(run, kCannotRename, run.outputName);
        return 0;
    }
  }

  // An output file that is one of the inputs is refused by the sharing rule
  // when that input is opened, which would come after it had been emptied:
  // such an output is opened without emptying it, and the run ends with the
  // same report.
  bool dataIsOutput = outputMode != os::CreateMode::kNew &&
                      os::SameExistingFile(run.outputName, run.dataName);
  bool namesAreOutput = outputMode != os::CreateMode::kNew &&
                        os::SameExistingFile(run.outputName, run.namesName);
  if (dataIsOutput || namesAreOutput) outputMode = os::CreateMode::kKeep;

  OpenForWriting(run.outputFile, run.outputName, outputMode);
  if (TakeFailureCode() != 0) {
    ReportNotOpened(run, kCannotWrite, run.outputName);
    return 0;
  }
  if (!dataIsOutput) OpenForReading(run.dataFile, run.dataName);
  if (dataIsOutput || TakeFailureCode() != 0) {
    ReportNotOpened(run, kCannotRead, run.dataName);
    return 0;
  }
  if (namesAreOutput) {
    ReportNotOpened(run, kCannotRead, run.namesName);
    return 0;
  }
  OpenForRereading(run.nameFile, run.namesName);
  if (TakeFailureCode() != 0) {
    ReportNotOpened(run, kCannotRead, run.namesName);
    return 0;
  }

  if (!ConvertDataFile(run.dataFile, run.nameFile, run.outputFile,
                       run.errorLog, run.outputName, run.dataName,
                       run.namesName))
    return 0;

  WriteCompletionLine(run);
  CloseFile(run.dataFile);
  TestFailureCode();
  CloseFile(run.nameFile);
  TestFailureCode();
  if (run.errorLog.open) {
    CloseFile(run.errorLog.file);
    TestFailureCode();
  }
  CloseFile(run.outputFile);
  TestFailureCode();
  return 0;
}

}  // namespace konvtal
