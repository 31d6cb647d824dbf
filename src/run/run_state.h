// What one run of the program works on, from start to end.  Private to the
// run sequence.
#ifndef KONVTAL_RUN_RUN_STATE_H_
#define KONVTAL_RUN_RUN_STATE_H_

#include "report/error_log.h"
#include "text/line_file.h"
#include "text/text.h"

namespace konvtal {

struct RunState {
  // The arguments, byte for byte as given.
  Text OUTPUTFIL;
  Text INPUTDATA;
  Text INPUTNAVN;
  Text OVERWRITE = "0";
  Text backupName;  // what the earlier output file is called now, if moved

  LineFile outputFile;
  LineFile dataFile;
  LineFile nameFile;
  ErrorLog errorLog;
};

}  // namespace konvtal

#endif  // KONVTAL_RUN_RUN_STATE_H_
