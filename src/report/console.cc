#include "report/console.h"

#include "text/standard_output.h"

namespace konvtal {

LineFile& Console() {
  static LineFile console = StandardOutputFile();
  return console;
}

}  // namespace konvtal
