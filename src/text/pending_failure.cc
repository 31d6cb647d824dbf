#include "text/pending_failure.h"

namespace konvtal {

namespace pending_failure {
FailureCode pendingCode;
}  // namespace pending_failure

using pending_failure::pendingCode;

void RecordFailure(FailureCode code) { pendingCode = code; }

FailureCode TakeFailureCode() {
  FailureCode code = pendingCode;
  pendingCode = kSucceeded;
  return code;
}

}  // namespace konvtal
