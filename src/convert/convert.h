// The conversion pass: every data line to the output file, its series code
// replaced by the mnemonic name the name file gives for it.
#ifndef KONVTAL_CONVERT_CONVERT_H_
#define KONVTAL_CONVERT_CONVERT_H_

#include "run/run_state.h"

// Expects the output file open and empty, the data and name files open at
// their starts.  True when the data file was read to its end (the summary
// of missing codes written when due); false after a malformed line, when
// the error log and the output file have been closed.
bool ConvertDataFile(RunState& run);

#endif  // KONVTAL_CONVERT_CONVERT_H_
