#include "run/error_log.h"

#include "platform/os.h"
#include "run/failure.h"
#include "text/failure_code.h"

const char kErrorLogName[] = "Fejl.lst";

namespace {

// True when Fejl.lst is, by any name or link, a file the run reads or writes
// or the earlier output it moved aside: emptying it would lose that file.
bool IsAnotherFileOfTheRun(const RunState& run) {
  for (const Text* name :
       {&run.OUTPUTFIL, &run.INPUTDATA, &run.INPUTNAVN, &run.backupName})
    if (!name->empty() && os::SameExistingFile(kErrorLogName, *name))
      return true;
  return false;
}

}  // namespace

void OpenErrorLog(RunState& run) {
  if (IsAnotherFileOfTheRun(run))
    RecordFailure(32);  // as the sharing rule refuses a file held open
  else
    OpenForWriting(run.errorLog, kErrorLogName);
  if (TakeFailureCode() == 0) {
    run.logOpen = true;
    return;
  }
  LineFile& console = Console();
  WriteText(console, "Kunne ikke skrive: ");
  WriteLine(console, UpperAscii(kErrorLogName));
  TestFailureCode();
}
