// The LineFile of the process's standard output.
#ifndef KONVTAL_TEXT_STANDARD_OUTPUT_H_
#define KONVTAL_TEXT_STANDARD_OUTPUT_H_

#include "text/line_file.h"

namespace konvtal {

// A file bound to the process's standard output, opened at its first write
// (again after CloseFile); CloseFile passes its bytes on and keeps the
// standard output open.
LineFile StandardOutputFile();

}  // namespace konvtal

#endif  // KONVTAL_TEXT_STANDARD_OUTPUT_H_
