#include "text/pending_failure.h"

namespace konvtal {

namespace {
FailureCode pendingFailureCode;
}

void RecordFailure(FailureCode code) { pendingFailureCode = code; }

FailureCode TakeFailureCode() {
  FailureCode code = pendingFailureCode;
  pendingFailureCode = kSucceeded;
  return code;
}

}  // namespace konvtal
