#include "report/console.h"

LineFile& Console() {
  static LineFile console = StandardOutputFile();
  return console;
}
