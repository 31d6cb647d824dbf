// konvtal OUTPUTFIL INPUTDATA INPUTNAVN [OVERWRITE]
#include <new>

#include "backup/regional_settings.h"
#include "platform/process.h"
#include "report/failure.h"
#include "run/run.h"

int main(int argc, char** argv) {
  konvtal::os::Init();
  std::set_new_handler(konvtal::ReportOutOfMemory);
  try {
    konvtal::RegionalSettings settings = konvtal::ReadRegionalSettings();
    konvtal::EndRun(konvtal::RunProgram(
        konvtal::os::CommandArguments(argc, argv), settings));
  } catch (const std::bad_alloc&) {
    konvtal::ReportOutOfMemory();
  }
}
