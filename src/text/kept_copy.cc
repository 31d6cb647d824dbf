#include "text/kept_copy.h"

namespace konvtal {

bool TrustedWhenRead(const os::FileIdentity& identity, std::int64_t readAt,
                     std::int64_t window) {
  return identity.valid && window != os::kNoChangeTime &&
         readAt - identity.changedNanoseconds > window;
}

void DropCopy(KeptCopy& copy) { copy = KeptCopy(); }

}  // namespace konvtal
