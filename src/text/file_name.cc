#include "text/file_name.h"

#include "platform/failure_codes.h"
#include "platform/files.h"
#include "text/pending_failure.h"

namespace konvtal {

FailureCode RefusedNameCode(const Text& name) {
  if (name.empty()) return kFileNotFound;
  if (name.size() > kMaxNameLength) return kPathNotFound;
  if (name.find('\0') != Text::npos) return kPathNotFound;
  return kSucceeded;
}

void RenameFile(const Text& from, const Text& to) {
  FailureCode code = RefusedNameCode(from);
  if (code == kSucceeded) code = RefusedNameCode(to);
  if (code == kSucceeded)
    code = FailureCode::FromSystem(os::RenameNoReplace(from, to));
  if (code != kSucceeded) RecordFailure(code);
}

}  // namespace konvtal
