// The error log, Fejl.lst in the current directory: created at the first
// diagnostic of a run, never before.
#ifndef KONVTAL_RUN_ERROR_LOG_H_
#define KONVTAL_RUN_ERROR_LOG_H_

#include "run/run_state.h"

extern const char kErrorLogName[];  // "Fejl.lst"

// Creates or empties the error log and sets logOpen; on failure writes
// "Kunne ikke skrive: FEJL.LST" to the console and leaves logOpen false.
void OpenErrorLog(RunState& run);

#endif  // KONVTAL_RUN_ERROR_LOG_H_
