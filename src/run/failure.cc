#include "run/failure.h"

#include "platform/os.h"
#include "text/failure_code.h"
#include "text/line_file.h"

namespace {

Text HexAddress(std::uintptr_t address) {
  static const char kDigits[] = "0123456789ABCDEF";
  Text hex(8, '0');
  std::uint32_t value = static_cast<std::uint32_t>(address);
  for (int i = 7; i >= 0; --i) {
    hex[static_cast<Text::size_type>(i)] = kDigits[value & 15];
    value >>= 4;
  }
  return hex;
}

[[noreturn]] void Report(const Text& kind, const Text& message,
                         std::uintptr_t address) {
  LineFile& console = Console();
  WriteText(console, FailureReport(kind, os::ProgramFileName(),
                                   address - os::ImageBase(), message));
  WriteLine(console);
  EndRun(1);
}

}  // namespace

Text FailureMessage(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + DecimalText(code);
  }
}

Text FailureReport(const Text& kind, const Text& program,
                   std::uintptr_t address, const Text& message) {
  Text report = "Exception " + kind + " in module " + program + " at " +
                HexAddress(address) + ".\n" + message;
  if (!message.empty() && message.back() != '.') report += ".";
  return report;
}

__attribute__((noinline)) void TestFailureCode() {
  int code = TakeFailureCode();
  if (code == 0) return;
  Report("EInOutError", FailureMessage(code),
         reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

__attribute__((noinline)) void ReportOutOfMemory() {
  Report("EOutOfMemory", "Out of memory",
         reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

void EndRun(int status) {
  CloseFile(Console());
  // A console that cannot take its last bytes cannot carry a report of that
  // either: only the exit status can tell.
  if (TakeFailureCode() != 0) status = 1;
  os::Exit(status);
}
