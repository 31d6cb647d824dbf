#include "report/failure.h"

#include "platform/process.h"
#include "report/console.h"
#include "report/messages.h"
#include "text/line_writing.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

// The files of the living PassOnAtFailure, none outside it.
LineFile* filesPassedOn[2] = {nullptr, nullptr};

void PassOnWrittenFiles() {
  for (LineFile* file : filesPassedOn) {
    if (file == nullptr || StateOf(*file) != LineFileState::kOpenForWriting)
      continue;
    PassOn(*file);
    TakeFailureCode();  // the run ends with its first failure's report
  }
}

// The report is written without taking memory: it also reports that memory
// has run out.  The address as eight upper-case hexadecimal digits.
void WriteHexAddress(char (&hex)[8], std::uintptr_t address) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::uint32_t value = static_cast<std::uint32_t>(address);
  for (int i = 7; i >= 0; --i) {
    hex[i] = kDigits[value & 15];
    value >>= 4;
  }
}

[[noreturn]] void Report(std::string_view kind, std::string_view message,
                         std::uintptr_t address) {
  PassOnWrittenFiles();
  LineFile& console = Console();
  WriteFailureReport(console, kind, os::ProgramFileName(),
                     address - os::ImageBase(), message);
  EndRun(1);
}

}  // namespace

void WriteFailureReport(LineFile& console, std::string_view kind,
                        std::string_view program, std::uintptr_t address,
                        std::string_view message) {
  char hex[8];
  WriteHexAddress(hex, address);
  bool endsWithDot = message.empty() || message.back() == '.';
  WriteTemplate(console, kFailureReport,
                {kind, program, std::string_view(hex, sizeof hex), message,
                 endsWithDot ? "" : "."});
}

void TestFailureCodeFor(const void* returnAddress) {
  FailureCode code = TakeFailureCode();
  if (code == kSucceeded) return;
  Report(kInOutErrorKind, FailureMessage(code),
         reinterpret_cast<std::uintptr_t>(returnAddress));
}

__attribute__((noinline, cold)) void ReportPendingFailure() {
  TestFailureCodeFor(__builtin_return_address(0));
}

void ReportOutOfMemory() {
  static bool reporting = false;
  if (reporting) os::Exit(1);  // the report itself found no memory
  reporting = true;
  // The report names this function: memory may run out anywhere.
  Report(kOutOfMemoryKind, kOutOfMemoryMessage,
         reinterpret_cast<std::uintptr_t>(&ReportOutOfMemory));
}

PassOnAtFailure::PassOnAtFailure(LineFile& output, LineFile& errorLog) {
  filesPassedOn[0] = &output;
  filesPassedOn[1] = &errorLog;
}

PassOnAtFailure::~PassOnAtFailure() {
  filesPassedOn[0] = nullptr;
  filesPassedOn[1] = nullptr;
}

void EndRun(int status) {
  CloseFile(Console());
  // A console that cannot take its last bytes cannot carry a report of that
  // either: only the exit status can tell.
  if (TakeFailureCode() != kSucceeded) status = 1;
  os::Exit(status);
}

}  // namespace konvtal
