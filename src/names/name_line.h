// A name line: a key, blanks and a mnemonic name, and an optional comment
// from the first "!" on.
#ifndef KONVTAL_NAMES_NAME_LINE_H_
#define KONVTAL_NAMES_NAME_LINE_H_

#include <string>
#include <string_view>

#include "text/text.h"

namespace konvtal {

struct NameLineParts {
  std::string_view key;   // empty when the line holds no blank
  std::string_view name;  // trailing blanks kept
};

// Cuts the comment, drops leading bytes 0 to 32, and splits at the first
// blank (byte 32 only).  The parts point into `line`.
NameLineParts ParseNameLine(std::string_view line);

// Bytes that every line whose key ParseNameLine finds to be `code` (not
// empty) holds: the code and the blank that ends the key.  A search for
// them passes over no such line.
std::string KeyMark(std::string_view code);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_NAME_LINE_H_
