// Finding the name for a code in a name file without scanning it line by
// line from its start.  Every way gives exactly what that scan gives: the
// name of the first line in file order whose key equals the code.  Lines
// are cut by the line rule (line_rule.h): a byte-order mark that begins the
// name file is not part of its first line.
//
// The index is a table of the offsets of the name file's lines, open
// addressing by the hash of their keys, every keyed line in file order (so
// along a probe the first line with a key comes first); a probe reads the
// line at the offset, from memory or from the file, and compares its key.
#ifndef KONVTAL_CONVERT_NAME_INDEX_H_
#define KONVTAL_CONVERT_NAME_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/line_file.h"
#include "text/line_rule.h"
#include "text/text.h"

namespace konvtal {

// The name file an index is built over and read through: its bytes in
// memory, or, when `file` is set, the regular file open there.
struct NameSource {
  std::string_view content;
  LineFile* file = nullptr;
};

// Lays out in `index` an index over `source`, unless it would take more
// than `budget` bytes or the file is too large for it (4 GiB); false then,
// with `index` empty, and after a failed read (recorded).
bool BuildNameIndex(std::vector<std::uint32_t>& index, const NameSource& source,
                    std::size_t budget);

// Looks `code` up in an index built over `source`; sets `name` when found.
bool LookUpName(const std::vector<std::uint32_t>& index,
                const NameSource& source, std::string_view code, Text& name);

// Scans `content` for the first line whose key is `code`, looking only at
// the lines where the code stands before a blank.
bool ScanForName(std::string_view content, std::string_view code, Text& name);

// A line of a name file cut by the line rule (line_rule.h), with its key as
// ParseNameLine gives it.
struct KeyedLine {
  LineCut cut;            // of the line at `start`
  std::string_view key;   // into the line
};

// Cuts the line at `start`, `left` bytes at hand, and finds its key in the
// same pass: the bytes before the key's end are looked at once.
KeyedLine CutKeyedLine(const char* start, std::size_t left);

enum class NameSearch { kFound, kMissing, kNotSearched };

// The index over the copy of the name file that the text layer keeps
// (rereading.h), built at the first lookup in a trusted copy and given up
// with it.
struct NameIndex {
  std::uint64_t copyId = 0;          // the copy it was built over, 0: none
  std::vector<std::uint32_t> slots;  // empty when it could not be built
};

// Looks `code` up in what the name file open in `file` (by OpenForRereading,
// its first byte fetched) has in memory: `index`, built over its trusted
// copy at the first lookup in it, or its bytes.  kNotSearched when there is
// neither: the caller reads the file.
NameSearch FindName(LineFile& file, NameIndex& index, std::string_view code,
                    Text& name);

}  // namespace konvtal

#endif  // KONVTAL_CONVERT_NAME_INDEX_H_
