#include "report/error_log.h"

#include "platform/failure_codes.h"
#include "platform/files.h"
#include "report/console.h"
#include "report/failure.h"
#include "text/line_writing.h"
#include "text/pending_failure.h"

namespace konvtal {

const char kErrorLogName[] = "Fejl.lst";

namespace {

// True when Fejl.lst is, by any name or link, one of `otherFiles`: emptying
// it would lose that file.
bool IsAnotherFileOfTheRun(const std::vector<Text>& otherFiles) {
  for (const Text& name : otherFiles)
    if (!name.empty() && os::SameExistingFile(kErrorLogName, name))
      return true;
  return false;
}

}  // namespace

void OpenErrorLog(ErrorLog& log) {
  if (IsAnotherFileOfTheRun(log.otherFiles))
    RecordFailure(kSharingViolation);  // as the sharing rule refuses a file held open
  else
    OpenForWriting(log.file, kErrorLogName);
  if (TakeFailureCode() == 0) {
    log.open = true;
    return;
  }
  LineFile& console = Console();
  WriteText(console, "Kunne ikke skrive: ");
  WriteLine(console, UpperAscii(kErrorLogName));
  TestFailureCode();
}

}  // namespace konvtal
