#include "report/console.h"

namespace konvtal {

LineFile& Console() {
  static LineFile console = StandardOutputFile();
  return console;
}

}  // namespace konvtal
