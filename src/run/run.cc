#include "run/run.h"

#include "backup/backup.h"
#include "convert/convert.h"
#include "platform/clock.h"
#include "platform/failure_codes.h"
#include "platform/files.h"
#include "report/console.h"
#include "report/error_log.h"
#include "report/failure.h"
#include "report/messages.h"
#include "text/line_reading.h"
#include "text/line_writing.h"
#include "names/name_file.h"
#include "text/pending_failure.h"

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
  bool outputCreated = false;  // the output is a file this run made

  LineFile outputFile;
  LineFile dataFile;
  NameFile nameFile;
  ErrorLog errorLog;
};

void WriteUsage(RunState& run) {
  OpenErrorLog(run.errorLog);
  WriteMessage(run.errorLog.file, Message::kUsageLog);
  WriteMessage(Console(), Message::kUsageConsole);
  CloseFile(run.errorLog.file);
  TestFailureCode();
}

// The one-line report of a file that could not be opened (or renamed),
// which ends the run.  Files already open stay so until the process ends:
// nothing was written to them, and an output opened without emptying it
// keeps its bytes.  An output that this run created is removed again, once
// Fejl.lst has met it as the run made it (it may be Fejl.lst itself) and
// before the line that could end the run with a failure report: the
// folder keeps what it held, and Fejl.lst.
void ReportNotOpened(RunState& run, Message message, const Text& name) {
  OpenErrorLog(run.errorLog);
  if (run.outputCreated) {
    CloseAndRemoveCreatedFile(run.outputFile);
    TakeFailureCode();  // a file left behind is no failure of the run
    run.outputCreated = false;
  }
  WriteMessage(run.errorLog.file, message, {UpperAscii(name)});
  CloseFile(run.errorLog.file);
  TestFailureCode();
}

// Opens the output file without emptying it (kKeep) or as a new file
// (kNew); false after reporting that it cannot be written.  Held open, it
// makes the sharing rule refuse an input that is this same file.  With
// OVERWRITE 1 a file that took the free name meanwhile is opened as the
// output all the same.
bool OpenOutput(RunState& run, os::CreateMode mode) {
  OpenForWriting(run.outputFile, run.outputName, mode);
  FailureCode code = TakeFailureCode();
  if (code == kAlreadyExists && mode == os::CreateMode::kNew &&
      run.overwrite == "1") {
    mode = os::CreateMode::kKeep;
    OpenForWriting(run.outputFile, run.outputName, mode);
    code = TakeFailureCode();
  }
  if (code == kSucceeded) {
    run.outputCreated = mode == os::CreateMode::kNew;
    return true;
  }
  ReportNotOpened(run, Message::kCannotWrite, run.outputName);
  return false;
}

// Empties the output file opened without emptying, once both inputs are
// open; false after reporting that it cannot be written.
bool EmptyOutput(RunState& run) {
  EmptyFile(run.outputFile);
  if (TakeFailureCode() == kSucceeded) return true;
  ReportNotOpened(run, Message::kCannotWrite, run.outputName);
  return false;
}

// Opens the data file, then the name file; false after reporting the first
// that cannot be opened.
bool OpenInputs(RunState& run) {
  OpenForReading(run.dataFile, run.dataName);
  if (TakeFailureCode() != kSucceeded) {
    ReportNotOpened(run, Message::kCannotRead, run.dataName);
    return false;
  }
  OpenForRereading(run.nameFile, run.namesName);
  if (TakeFailureCode() != kSucceeded) {
    ReportNotOpened(run, Message::kCannotRead, run.namesName);
    return false;
  }
  return true;
}

// Opens an input that was the earlier output again by its name, now that
// the backup has moved that file.  A name that led to it by another path
// (a hard link) still leads to it; one that led to it through OUTPUTFIL
// leads nowhere now, so the input cannot be opened: the earlier output gets
// its name back and the run ends with the report on the input.
bool ReopenMovedInput(RunState& run, bool nameFile) {
  const Text& name = nameFile ? run.namesName : run.dataName;
  bool held;
  if (nameFile) {
    run.nameFile = NameFile();
    OpenForRereading(run.nameFile, name);
    held = TakeFailureCode() == kSucceeded &&
           HoldsFileNamed(run.nameFile, run.backupName);
  } else {
    run.dataFile = LineFile();
    OpenForReading(run.dataFile, name);
    held = TakeFailureCode() == kSucceeded &&
           HoldsFileNamed(run.dataFile, run.backupName);
  }
  if (held) return true;
  // No input may hold the file that takes its name back.
  CloseIfOpen(run.dataFile);
  CloseIfOpen(run.nameFile);
  TakeFailureCode();
  if (!run.backupName.empty()) {
    RestoreOutputFile(run.outputName, run.backupName);
    run.backupName.clear();
  }
  ReportNotOpened(run, Message::kCannotRead, name);
  return false;
}

// With both inputs open: gives the earlier output its backup name, then
// creates the output file as a new file; false after a report.
bool BackUpAndOpenOutput(RunState& run, const RegionalSettings& settings) {
  // The rename needs the file let go of: no share mode of Windows, and no
  // lock of another open here, lets a file held open be renamed.
  bool dataWasOutput = HoldsFileNamed(run.dataFile, run.outputName);
  bool namesWereOutput = HoldsFileNamed(run.nameFile, run.outputName);
  if (dataWasOutput) CloseFile(run.dataFile);
  if (namesWereOutput) CloseFile(run.nameFile);
  TakeFailureCode();

  BackupOutcome outcome = BackupOutputFile(run.outputName, settings,
                                           os::ReadLocalClock(), run.backupName);
  // The name is free now; a file that takes it meanwhile belongs to another
  // run, which must not be emptied.
  os::CreateMode mode = os::CreateMode::kNew;
  switch (outcome) {
    case BackupOutcome::kNoEarlierFile:
    case BackupOutcome::kBackedUp:
      break;
    case BackupOutcome::kNotAFile:  // became one since the first look
      mode = os::CreateMode::kKeep;
      break;
    case BackupOutcome::kNotRenamed:
      ReportNotOpened(run, Message::kCannotRename, run.outputName);
      return false;
  }
  run.errorLog.otherFiles.push_back(run.backupName);
  if (dataWasOutput && !ReopenMovedInput(run, false)) return false;
  if (namesWereOutput && !ReopenMovedInput(run, true)) return false;
  if (!OpenOutput(run, mode)) return false;
  return mode == os::CreateMode::kNew || EmptyOutput(run);
}

void WriteCompletionLine(const RunState& run) {
  WriteMessage(Console(), Message::kCompletion,
               {UpperAscii(run.outputName), UpperAscii(kErrorLogName)});
}

// OUTPUTFIL, INPUTDATA, INPUTNAVN and OVERWRITE from three or more
// arguments; from the fifth on none is looked at.
void TakeArguments(RunState& run, const std::vector<Text>& arguments) {
  run.outputName = arguments[0];
  run.dataName = arguments[1];
  run.namesName = arguments[2];
  if (arguments.size() > 3) run.overwrite = arguments[3];
  // Fejl.lst must never empty one of them.
  run.errorLog.otherFiles = {run.outputName, run.dataName, run.namesName};
}

// How the output file is opened, by OVERWRITE and by what bears its name.
// Nothing that bears OUTPUTFIL is emptied or moved before both inputs are
// open: a run that cannot open one leaves an earlier output as it was, and
// removes an output it created itself.
enum class OutputPlan {
  // Nothing bears the name: the output is created first, as this run's
  // own file, and emptied once both inputs are open.
  kCreateFirst,
  // Something bears it that stays: opened first without emptying, and
  // emptied once both inputs are open.
  kKeepFirst,
  // An earlier output that the backup moves aside once both inputs are
  // open: only then is the output created, as a new file.
  kAfterBackup,
};

OutputPlan PlanOutput(const RunState& run, EarlierOutput earlier) {
  bool backup = run.overwrite != "1";
  if (backup && earlier == EarlierOutput::kPlainFile)
    return OutputPlan::kAfterBackup;
  return earlier == EarlierOutput::kNone ? OutputPlan::kCreateFirst
                                         : OutputPlan::kKeepFirst;
}

// Opens both inputs at their starts and the output file empty, as
// PlanOutput says.  The output is opened first where it can be, so that the
// reports come in the run's order and an input that is the output is
// refused on the opened files themselves.  False after the report of what
// could not be opened.
bool OpenFiles(RunState& run, const RegionalSettings& settings) {
  OutputPlan plan = PlanOutput(run, LookForEarlierOutput(run.outputName));
  switch (plan) {
    case OutputPlan::kCreateFirst:
      if (!OpenOutput(run, os::CreateMode::kNew)) return false;
      break;
    case OutputPlan::kKeepFirst:
      if (!OpenOutput(run, os::CreateMode::kKeep)) return false;
      break;
    case OutputPlan::kAfterBackup:
      break;
  }
  if (!OpenInputs(run)) return false;
  return plan == OutputPlan::kAfterBackup ? BackUpAndOpenOutput(run, settings)
                                          : EmptyOutput(run);
}

// Closes the run's files in their order: the data file, the name file, the
// error log when this run created it, and the output file last.
void CloseFiles(RunState& run) {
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
  TakeArguments(run, arguments);
  if (!OpenFiles(run, settings)) return 0;
  // False after a malformed line, whose report closed what it wrote.
  if (!ConvertDataFile(run.dataFile, run.nameFile, run.outputFile,
                       run.errorLog, run.outputName, run.dataName,
                       run.namesName))
    return 0;
  // Before any close, so that a failed close is reported after it.
  WriteCompletionLine(run);
  CloseFiles(run);
  return 0;
}

}  // namespace konvtal
