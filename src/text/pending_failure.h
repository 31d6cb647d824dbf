// The run's one pending failure code: kSucceeded when nothing has failed since it was
// last taken.  Every failing file operation records its code here, replacing
// any code already pending.
#ifndef KONVTAL_TEXT_PENDING_FAILURE_H_
#define KONVTAL_TEXT_PENDING_FAILURE_H_

#include "platform/failure_codes.h"

namespace konvtal {

void RecordFailure(FailureCode code);

// The pending code, which becomes kSucceeded.
FailureCode TakeFailureCode();

namespace pending_failure {
extern FailureCode pendingCode;  // FailurePending's alone
}  // namespace pending_failure

// True when a code is pending; takes nothing.  Inline: the failure test
// asks it after nearly every operation.
inline bool FailurePending() {
  return !(pending_failure::pendingCode == kSucceeded);
}

}  // namespace konvtal

#endif  // KONVTAL_TEXT_PENDING_FAILURE_H_
