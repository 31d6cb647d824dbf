#include "report/error_log.h"

#include <algorithm>

#include "platform/failure_codes.h"
#include "platform/files.h"
#include "report/console.h"
#include "report/failure.h"
#include "report/messages.h"
#include "text/line_writing.h"
#include "text/pending_failure.h"

namespace konvtal {

const char kErrorLogName[] = "Fejl.lst";

namespace {

// True when the file opened as Fejl.lst is, by any name or link, one of
// `otherFiles`: emptying it would lose that file.  Asked of the opened file
// itself, so a link turned meanwhile cannot lead the emptying elsewhere.
bool HoldsAnotherFileOfTheRun(const ErrorLog& log) {
  return std::any_of(log.otherFiles.begin(), log.otherFiles.end(),
                     [&log](const Text& name) {
                       return !name.empty() && HoldsFileNamed(log.file, name);
                     });
}

// Opens Fejl.lst without emptying it, and empties it only once it is known
// to be none of the run's other files: kSucceeded, or the code of the failure, with
// the log closed.
FailureCode CreateErrorLog(ErrorLog& log) {
  OpenForWriting(log.file, kErrorLogName, os::CreateMode::kKeep);
  FailureCode code = TakeFailureCode();
  if (code != kSucceeded) return code;
  if (HoldsAnotherFileOfTheRun(log)) {
    code = kSharingViolation;  // as the sharing rule refuses a file held open
  } else {
    EmptyFile(log.file);
    code = TakeFailureCode();
  }
  if (code != kSucceeded) {
    CloseFile(log.file);  // nothing was written: only the handle goes
    TakeFailureCode();
  }
  return code;
}

}  // namespace

void OpenErrorLog(ErrorLog& log) {
  if (CreateErrorLog(log) == kSucceeded) {
    log.open = true;
    return;
  }
  WriteMessage(Console(), Message::kCannotWrite, {UpperAscii(kErrorLogName)});
}

}  // namespace konvtal
