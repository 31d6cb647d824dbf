#include "run/error_log.h"

#include "run/failure.h"
#include "text/failure_code.h"

const char kErrorLogName[] = "Fejl.lst";

void OpenErrorLog(RunState& run) {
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
