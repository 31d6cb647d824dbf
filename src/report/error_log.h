// The error log, Fejl.lst in the current directory: created at the first
// diagnostic of a run, never before, and never when that name leads to
// another file of the run.
#ifndef KONVTAL_REPORT_ERROR_LOG_H_
#define KONVTAL_REPORT_ERROR_LOG_H_

#include <vector>

#include "text/line_file.h"
#include "text/text.h"

namespace konvtal {

extern const char kErrorLogName[];  // "Fejl.lst"

struct ErrorLog {
  LineFile file;
  bool open = false;  // created in this run
  // The names of the files the run reads or writes, and the earlier output
  // it moved aside; empty names are skipped.
  std::vector<Text> otherFiles;
};

// Creates or empties the error log and sets `open`; on failure, or when
// Fejl.lst is one of `otherFiles` by any name or link, writes "Kunne ikke
// skrive: FEJL.LST" to the console and leaves `open` false.
void OpenErrorLog(ErrorLog& log);

}  // namespace konvtal

#endif  // KONVTAL_REPORT_ERROR_LOG_H_
