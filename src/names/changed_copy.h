// The check of a kept copy against a name file that changed since the copy
// was read, as far as one lookup needs: the plain reading of that lookup
// reads the file from its first byte up to the end of the line it finds
// (or to the file's end, where no line has the code), so where the file's
// bytes agree with the copy's that far, the copy's answer is the file's.
// The file is read in the blocks the plain reading reads, from its first
// byte: a failed read is met where that reading would meet it, and the
// read after the found line that its last end test makes is owed to the
// caller, which makes it once the data line is written, as that reading
// does.  A file that keeps changing is so read only as far as each lookup
// goes, where reading it whole for every data line costs the whole file.
#ifndef KONVTAL_NAMES_CHANGED_COPY_H_
#define KONVTAL_NAMES_CHANGED_COPY_H_

#include <cstdint>
#include <string_view>

#include "names/cache_memory.h"
#include "platform/files.h"

namespace konvtal {

// What a lookup in a copy needs the file to agree with: its first `agree`
// bytes, and where `mustEnd`, that it ends right after them; the plain
// reading has read until it holds `atHand` bytes (or met the file's end).
// An end test of the found line is made past those reads when it ends
// with CR LF (`crLf`) at `atHand`.
struct LookupNeed {
  std::uint64_t agree = 0;
  std::uint64_t atHand = 0;
  bool mustEnd = false;
  bool crLf = false;
};

// The need of a lookup in the name file's bytes `copy`: of the line found
// at `lineAt` (where its key, or for the empty code its line, starts)
// where `found`, or of a lookup that found no line.
LookupNeed NeedOfLookup(std::string_view copy, bool found,
                        std::uint64_t lineAt);

enum class CopyCheck { kAgrees, kDiffers, kFailed };

// Reads the regular file open on `file` from its first byte, in the blocks
// of the plain reading, into `block`, comparing what `need` says with
// `copy`, until the reading holds need.atHand bytes.  kFailed after a
// failed read (recorded); kDiffers where the file differs from the copy
// there (or ends before `agree`, or after it where it must end).  On
// kAgrees, `endTestAt` is the offset of the end test's block still to be
// read, 0 when none.  Throws std::bad_alloc where `block` cannot have a
// block's memory.
CopyCheck CheckAsFarAsNeeded(os::FileHandle file, std::string_view copy,
                             const LookupNeed& need, CacheVector<char>& block,
                             std::uint64_t& endTestAt);

// The end test's block at `offset` of `file`, read as the plain reading
// reads it after its match: only a failure counts (recorded).
void ReadEndTestBlock(os::FileHandle file, std::uint64_t offset);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_CHANGED_COPY_H_
