// A data line: head up to and including the first "> ", the series code,
// and the tail from the blank of the first " '" on.
#ifndef KONVTAL_CONVERT_DATA_LINE_H_
#define KONVTAL_CONVERT_DATA_LINE_H_

#include <string_view>

namespace konvtal {

struct DataLineParts {
  bool malformed;  // not empty, and lacks "> " or " '"
  std::string_view head;
  std::string_view code;
  std::string_view tail;
};

// Splits `line`; the parts point into it, and are empty when it is
// malformed.  When " '" begins after "> " ends, head + code + tail is the
// line; otherwise the bytes between the markers stand in both head and tail.
DataLineParts SplitDataLine(std::string_view line);

}  // namespace konvtal

#endif  // KONVTAL_CONVERT_DATA_LINE_H_
