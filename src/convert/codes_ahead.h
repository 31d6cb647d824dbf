// The codes of the data lines ahead, for the name file's index: where the
// data file is a regular file small enough to read ahead, the index needs
// to hold the lines of its codes only, a table that stays in the caches
// however many lines the name file has.
#ifndef KONVTAL_CONVERT_CODES_AHEAD_H_
#define KONVTAL_CONVERT_CODES_AHEAD_H_

#include "names/name_file.h"
#include "text/line_file.h"

namespace konvtal {

// Reads the regular file open in `dataFile`, of at most the name file's
// limits.dataAhead bytes, at its offsets (its reading in order goes on
// from where it stands), and gives `nameFile` the codes of its lines as
// the ones to expect: those of every line up to the first malformed one,
// where the run ends.  Nothing is expected where the name file, open in
// `nameFile`, is no regular file of limits.namesForAhead bytes at least,
// or the data file is no regular file, is larger, cannot be read (not
// recorded: the codes are a hint) or has more lines than
// limits.codesAhead.
void ExpectCodesAhead(const LineFile& dataFile, NameFile& nameFile);

}  // namespace konvtal

#endif  // KONVTAL_CONVERT_CODES_AHEAD_H_
