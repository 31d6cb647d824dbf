// A data line: head up to and including the first "> ", the series code,
// and the tail from the blank of the first " '" on.
#ifndef KONVTAL_CONVERT_DATA_LINE_H_
#define KONVTAL_CONVERT_DATA_LINE_H_

#include "text/text.h"

struct DataLineParts {
  bool malformed;  // not empty, and lacks "> " or " '"
  Text head;
  Text code;
  Text tail;
};

// Splits `line`; head, code and tail are empty when it is malformed.
DataLineParts SplitDataLine(const Text& line);

#endif  // KONVTAL_CONVERT_DATA_LINE_H_
