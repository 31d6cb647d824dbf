// The run sequence: arguments, backup, opening, conversion, completion line
// and closing, in their fixed order.
#ifndef KONVTAL_RUN_RUN_H_
#define KONVTAL_RUN_RUN_H_

#include <vector>

#include "backup/regional_settings.h"
#include "text/text.h"

namespace konvtal {

// Runs the program on `arguments` (those after the program's own name) and
// returns the exit status of an ordinary end, 0.  A failed read, write or
// close ends the process from within, with status 1.
int RunProgram(const std::vector<Text>& arguments,
               const RegionalSettings& settings);

}  // namespace konvtal

#endif  // KONVTAL_RUN_RUN_H_
