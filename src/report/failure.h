// The failure test: a failed read, write, end test or close ends the run at
// once with a two-line report on the console and exit status 1.
#ifndef KONVTAL_REPORT_FAILURE_H_
#define KONVTAL_REPORT_FAILURE_H_

#include <cstdint>

#include <string_view>

#include "text/line_file.h"
#include "text/pending_failure.h"

namespace konvtal {

// Takes the pending failure code, reports it and ends the process with
// status 1 (TestFailureCode's report).  The report's address is the offset
// of this call's return address in the program image.
void ReportPendingFailure();

// Returns when no failure code is pending; otherwise takes it, reports it
// and ends the process with status 1.  The report's address is that of its
// call of ReportPendingFailure, in the test's own place, so it tells which
// test fired.  Inline: every data line passes several, which seldom find
// a code.
inline void TestFailureCode() {
  if (FailurePending()) ReportPendingFailure();
}

// As TestFailureCode, for a test inside a writer that many places call
// (WriteMessage): the report's address is `returnAddress`, the writer's
// return address, so it tells which call's test fired.
void TestFailureCodeFor(const void* returnAddress);

// Writes the report's two lines to `console`: kind, program and address,
// LF, then the message with its final "." and CR LF.  Takes no memory.
void WriteFailureReport(LineFile& console, std::string_view kind,
                        std::string_view program, std::uintptr_t address,
                        std::string_view message);

// Reports memory exhaustion the same way and ends with status 1.  Also the
// program's new-handler, so that it needs no memory to throw an exception.
[[noreturn]] void ReportOutOfMemory();

// While it lives, the failure report passes on the waiting bytes of the
// run's output file and error log before it ends the process, so that a
// run ended by a failure elsewhere (the console, a read) keeps all it
// wrote.  A failure of that passing on changes nothing of the report.
struct PassOnAtFailure {
  PassOnAtFailure(LineFile& output, LineFile& errorLog);
  ~PassOnAtFailure();
  PassOnAtFailure(const PassOnAtFailure&) = delete;
  PassOnAtFailure& operator=(const PassOnAtFailure&) = delete;
};

// Passes the console's waiting bytes on and ends the process with `status`,
// or with 1 when they cannot be passed on.
[[noreturn]] void EndRun(int status);

}  // namespace konvtal

#endif  // KONVTAL_REPORT_FAILURE_H_
