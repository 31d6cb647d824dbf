// File names: the rules that refuse a name before any system call, and
// renaming.
#ifndef KONVTAL_TEXT_FILE_NAME_H_
#define KONVTAL_TEXT_FILE_NAME_H_

#include <cstddef>

#include "platform/failure_codes.h"
#include "text/text.h"

namespace konvtal {

// Longest file name the layer accepts; a longer one is refused (code 3),
// never shortened.
const std::size_t kMaxNameLength = 259;

// The code a name is refused with before it reaches the system (2 for an
// empty name, 3 for one too long or holding NUL), or kSucceeded when it may
// be used.
FailureCode RefusedNameCode(const Text& name);

// Gives the file `from` the name `to`, never replacing an existing file.
void RenameFile(const Text& from, const Text& to);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_FILE_NAME_H_
