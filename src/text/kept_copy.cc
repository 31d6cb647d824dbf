#include "text/kept_copy.h"

namespace konvtal {

bool TrustedWhenRead(const os::FileIdentity& identity, std::int64_t readAt,
                     std::int64_t window) {
  return identity.valid && window != os::kNoChangeTime &&
         readAt - identity.changedNanoseconds > window;
}

bool SameIdentity(const os::FileIdentity& kept, const os::FileIdentity& now) {
  return kept.valid && now.valid && kept.device == now.device &&
         kept.inode == now.inode && kept.size == now.size &&
         kept.modifiedNanoseconds == now.modifiedNanoseconds &&
         kept.changedNanoseconds == now.changedNanoseconds;
}

void DropCopy(KeptCopy& copy) { copy = KeptCopy(); }

}  // namespace konvtal
