// The conversion pass: every data line to the output file, its series code
// replaced by the mnemonic name the name file gives for it.
#ifndef KONVTAL_CONVERT_CONVERT_H_
#define KONVTAL_CONVERT_CONVERT_H_

#include "names/name_file.h"
#include "report/error_log.h"
#include "text/line_file.h"
#include "text/text.h"

namespace konvtal {

// Expects `outputFile` open and empty, `dataFile` and `nameFile` open at
// their starts (`nameFile` by OpenForRereading of `namesName`, name_file.h).  The three
// names are the arguments as given, for the messages.  True when the data
// file was read to its end (the summary of missing codes written to the
// error log when due); false after a malformed line, when the error log
// and the output file have been closed.
bool ConvertDataFile(LineFile& dataFile, NameFile& nameFile,
                     LineFile& outputFile, ErrorLog& errorLog,
                     const Text& outputName, const Text& dataName,
                     const Text& namesName);

}  // namespace konvtal

#endif  // KONVTAL_CONVERT_CONVERT_H_
