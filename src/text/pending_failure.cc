#include "text/pending_failure.h"

namespace konvtal {

namespace {
int pendingFailureCode = 0;
}

void RecordFailure(int code) { pendingFailureCode = code; }

int TakeFailureCode() {
  int code = pendingFailureCode;
  pendingFailureCode = 0;
  return code;
}

}  // namespace konvtal
