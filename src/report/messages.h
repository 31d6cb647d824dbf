// Every text the program writes of its own: the Danish lines of the error
// log and the console, and the failure report with its failure messages.
// Each message is written in the pieces named here, with the names and
// numbers of the run between them; the bytes are Windows-1252.
#ifndef KONVTAL_REPORT_MESSAGES_H_
#define KONVTAL_REPORT_MESSAGES_H_

#include "text/text.h"

namespace konvtal {

// The usage text: seven lines to the error log, then one to the console.
extern const char* const kUsageLogLines[7];
extern const char kUsageConsoleLine[];

// A file that cannot be opened or moved aside: the piece, then the file's
// name upper-cased.  kCannotWrite also reports an error log that cannot be
// created, on the console.
extern const char kCannotWrite[];
extern const char kCannotRead[];
extern const char kCannotRename[];

// The completion line: kCompletionStart, the output's name, kCompletionLog,
// the error log's name, kCompletionEnd.
extern const char kCompletionStart[];
extern const char kCompletionLog[];
extern const char kCompletionEnd[];

// A malformed data line: kMalformedLineNo, the line number, kMalformedIn,
// the data file's name; then the line kMalformedText; then the data line.
extern const char kMalformedLineNo[];
extern const char kMalformedIn[];
extern const char kMalformedText[];

// A code not found: the code, kNotFoundLineNo, the line number,
// kNotFoundEnd.
extern const char kNotFoundLineNo[];
extern const char kNotFoundEnd[];

// The end-of-data summary after an empty line: kSummaryFrom, the data
// file's name, kSummaryNotIn, the name file's name; then kSummaryAdvice,
// the output's name, kSummaryEnd.
extern const char kSummaryFrom[];
extern const char kSummaryNotIn[];
extern const char kSummaryAdvice[];
extern const char kSummaryEnd[];

// The failure report: kReportException, the kind, kReportInModule, the
// program's file name, kReportAt, the address, kReportFirstLineEnd; then
// the failure message with its final ".".
extern const char kReportException[];
extern const char kReportInModule[];
extern const char kReportAt[];
extern const char kReportFirstLineEnd[];  // ".\n"
extern const char kInOutErrorKind[];      // a failed file or console operation
extern const char kOutOfMemoryKind[];
extern const char kOutOfMemoryMessage[];  // without its final "."

// The failure message for a failure code, without its final ".": one text
// for each code the message table knows, "I/O error " and the code in
// decimal for every other.
Text FailureMessage(int code);

}  // namespace konvtal

#endif  // KONVTAL_REPORT_MESSAGES_H_
