#include "names/kept_copy.h"

namespace konvtal {

bool TrustedWhenRead(const os::FileIdentity& identity, std::int64_t readAt,
                     std::int64_t window) {
  return identity.valid && window != os::kNoChangeTime &&
         readAt - identity.changedNanoseconds > window;
}

void DropCopy(KeptCopy& copy) {
  if (copy.temporary != os::kNoFile) os::Close(copy.temporary);
  copy = KeptCopy();
}

}  // namespace konvtal
