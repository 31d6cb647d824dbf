// The run's one pending failure code: 0 when nothing has failed since it was
// last taken.  Every failing file operation records its code here, replacing
// any code already pending.
#ifndef KONVTAL_TEXT_PENDING_FAILURE_H_
#define KONVTAL_TEXT_PENDING_FAILURE_H_

namespace konvtal {

void RecordFailure(int code);

// The pending code, which becomes 0.
int TakeFailureCode();

}  // namespace konvtal

#endif  // KONVTAL_TEXT_PENDING_FAILURE_H_
