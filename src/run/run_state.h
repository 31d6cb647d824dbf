// What one run of the program works on, from start to end.
#ifndef KONVTAL_RUN_RUN_STATE_H_
#define KONVTAL_RUN_RUN_STATE_H_

#include <cstdint>

#include "text/line_file.h"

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
  LineFile errorLog;

  bool logOpen = false;     // the error log has been created in this run
  bool anyMissing = false;  // some code was not found in the name file
  std::int32_t lineNo = 0;  // data lines read so far, the first being 1
};

#endif  // KONVTAL_RUN_RUN_STATE_H_
