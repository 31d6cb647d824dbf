// The console: the process's standard output, opened at its first write.
#ifndef KONVTAL_REPORT_CONSOLE_H_
#define KONVTAL_REPORT_CONSOLE_H_

#include "text/line_file.h"

namespace konvtal {

// The one console of the process.
LineFile& Console();

}  // namespace konvtal

#endif  // KONVTAL_REPORT_CONSOLE_H_
