#include "text/file_name.h"

#include "platform/failure_codes.h"
#include "platform/files.h"
#include "text/pending_failure.h"

namespace konvtal {

int RefusedNameCode(const Text& name) {
  if (name.empty()) return kFileNotFound;
  if (name.size() > kMaxNameLength) return kPathNotFound;
  if (name.find('\0') != Text::npos) return kPathNotFound;
  return 0;
}

void RenameFile(const Text& from, const Text& to) {
  int code = RefusedNameCode(from);
  if (code == 0) code = RefusedNameCode(to);
  if (code == 0) code = os::RenameNoReplace(from, to);
  if (code != 0) RecordFailure(code);
}

}  // namespace konvtal
