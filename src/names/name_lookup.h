// Finding the name for a code in the name file (FindName, name_file.h), by
// two paths: the index (name_index.h), and a scan of the lines of a source,
// the name file's bytes in memory or the name file read line by line.
// Every way gives what the scan of the file from its start gives: the name
// of the first line in file order whose key equals the code.  The paths
// over what is in memory, for the module's tests.
#ifndef KONVTAL_NAMES_NAME_LOOKUP_H_
#define KONVTAL_NAMES_NAME_LOOKUP_H_

#include <string_view>

#include "names/name_file.h"
#include "text/text.h"

namespace konvtal {

enum class NameSearch { kFound, kMissing, kNotSearched };

// The paths of FindName over what the name file open in `file` (its first
// byte fetched) has in memory: its index, built over its copy, or its
// bytes.  kNotSearched when there is neither: the caller reads the file.
// The first copy of a run is indexed at its first lookup; a copy read after
// the name file changed, once its bytes have served a few lookups, so that
// a file that keeps changing is not indexed again and again.  `name` is
// set as by FindName.
NameSearch LookUpInMemory(NameFile& file, std::string_view code,
                          std::string_view& name);

// The scan over bytes in memory: the first line of `content`, a name
// file's bytes, whose key is `code`, looking only at the lines where the
// code stands before a blank.
bool ScanForName(std::string_view content, std::string_view code, Text& name);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_NAME_LOOKUP_H_
