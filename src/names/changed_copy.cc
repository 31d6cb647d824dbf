#include "names/changed_copy.h"

#include <algorithm>
#include <cstring>

#include "platform/failure_codes.h"
#include "text/line_reading.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

// A reading that goes on to the file's end: no count of bytes at hand
// stops it.
const std::uint64_t kToTheEnd = UINT64_MAX;

}  // namespace

LookupNeed NeedOfLookup(std::string_view copy, bool found,
                        std::uint64_t lineAt) {
  LookupNeed need;
  const std::size_t from = static_cast<std::size_t>(lineAt);
  const std::size_t stop =
      found ? from + FirstOf<kCR, kSUB>(copy.data() + from, copy.size() - from)
            : std::min(copy.find(kSUB), copy.size());
  if (stop == copy.size()) {
    // The line, or the scan, ends with the file: so must the file.
    need.agree = copy.size();
    need.atHand = kToTheEnd;
    need.mustEnd = true;
  } else if (copy[stop] == kSUB) {
    need.agree = need.atHand = stop + 1;
  } else if (stop + 1 == copy.size()) {
    // A CR that ends the copy: the byte after it, there or not, is looked
    // at.
    need.agree = copy.size();
    need.atHand = stop + 2;
    need.mustEnd = true;
  } else {
    need.agree = need.atHand = stop + 2;
    need.crLf = copy[stop + 1] == kLF;
  }
  return need;
}

CopyCheck CheckAsFarAsNeeded(os::FileHandle file, std::string_view copy,
                             const LookupNeed& need, CacheVector<char>& block,
                             std::uint64_t& endTestAt) {
  endTestAt = 0;
  if (block.size() < kReadBlockSize) block.resize(kReadBlockSize);
  std::uint64_t held = 0;  // bytes read, from the first
  bool ended = false;
  while (held < need.atHand) {
    std::size_t got = 0;
    int code = os::ReadAt(file, held, block.data(), kReadBlockSize, got);
    if (code != 0) {
      RecordFailure(FailureCode::FromSystem(code));
      return CopyCheck::kFailed;
    }
    if (got == 0) {
      ended = true;
      break;
    }
    if (held < need.agree) {
      std::size_t compared = static_cast<std::size_t>(
          std::min<std::uint64_t>(got, need.agree - held));
      if (std::memcmp(block.data(), copy.data() + held, compared) != 0)
        return CopyCheck::kDiffers;
    }
    held += got;
    // A file longer than a copy it must end with differs from it already.
    if (need.mustEnd && held > need.agree) return CopyCheck::kDiffers;
  }
  if (held < need.agree || (need.mustEnd && !(ended && held == need.agree)))
    return CopyCheck::kDiffers;
  // After a line that ends with CR LF right where the blocks read end, the
  // end test reads the next block.
  if (need.crLf && held == need.atHand) endTestAt = held;
  return CopyCheck::kAgrees;
}

void ReadEndTestBlock(os::FileHandle file, std::uint64_t offset) {
  static char block[kReadBlockSize];
  std::size_t got = 0;
  int code = os::ReadAt(file, offset, block, sizeof block, got);
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
}

}  // namespace konvtal
