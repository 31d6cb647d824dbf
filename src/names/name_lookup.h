// Finding the name for a code in the name file.  There are two paths: the
// index (name_index.h), and a scan of the lines of a source, the name
// file's bytes in memory or the name file read line by line.  Every way
// gives what the scan of the file from its start gives: the name of the
// first line in file order whose key equals the code.
#ifndef KONVTAL_NAMES_NAME_LOOKUP_H_
#define KONVTAL_NAMES_NAME_LOOKUP_H_

#include <string_view>

#include "names/name_file.h"
#include "text/text.h"

namespace konvtal {

// Finds the name for `code` in the name file open in `file` at its start
// (OpenForRereading), as a scan of its lines from there finds it, and
// sets `name`; false when no line has the key.  What the file has in
// memory, the index or its bytes, is looked up where it can be; otherwise
// the file is read line by line.  The scan's first end test comes first
// either way: its fetch checks the reopened file against its kept copy (or
// reads it anew), so that the lookup sees what the file now holds.  Every
// end test and line read is followed by the failure test
// (report/failure.h), which ends the run where one failed.
bool FindName(NameFile& file, std::string_view code, Text& name);

// After the output line of a data line is written: the end test that a scan
// line by line still makes after its match (its loop asks for the end
// before it looks at what it found), then the name file opened at its
// start again as `name` for the next data line (OpenForRereading), each
// followed by the failure test.
void ReopenForNextLine(NameFile& file, const Text& name);

enum class NameSearch { kFound, kMissing, kNotSearched };

// The paths of FindName over what the name file open in `file` (its first
// byte fetched) has in memory: its index, built over its copy, or its
// bytes.  kNotSearched when there is neither: the caller reads the file.
// The first copy of a run is indexed at its first lookup; a copy read after
// the name file changed, once its bytes have served a few lookups, so that
// a file that keeps changing is not indexed again and again.
NameSearch LookUpInMemory(NameFile& file, std::string_view code, Text& name);

// The scan over bytes in memory: the first line of `content`, a name
// file's bytes, whose key is `code`, looking only at the lines where the
// code stands before a blank.
bool ScanForName(std::string_view content, std::string_view code, Text& name);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_NAME_LOOKUP_H_
