// The codes of the data lines ahead, handed to the name file's cache
// (ExpectCodes, name_file.h), which decides whether it wants them: where the
// data file is a regular file small enough to read ahead, the index needs
// to hold the lines of its codes only, a table that stays in the caches
// however many lines the name file has.
#ifndef KONVTAL_CONVERT_CODES_AHEAD_H_
#define KONVTAL_CONVERT_CODES_AHEAD_H_

#include "names/name_file.h"
#include "text/line_file.h"

namespace konvtal {

// Reads the regular file open in `dataFile` at its offsets (its reading in
// order goes on from where it stands), where the name file's cache wants
// its codes (CodesAheadWanted), and hands over the codes of its lines:
// those of every line up to the first malformed one, where the run ends.
// Nothing is handed over where the data file is no regular file, cannot be
// read (not recorded: the codes are a hint, unless the read left the file
// read in order from elsewhere) or has more lines than the cache wants.
void ExpectCodesAhead(const LineFile& dataFile, NameFile& nameFile);

}  // namespace konvtal

#endif  // KONVTAL_CONVERT_CODES_AHEAD_H_
