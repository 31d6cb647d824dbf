#include "convert/data_line.h"

#include <cstring>

namespace konvtal {

namespace {

const std::size_t kAbsent = std::string_view::npos;

// 0-based index of the first two-byte `marker` in `line`, or kAbsent.  It
// is found by its byte at `rareAt` (0 or 1): ">" and "'" are few in a data
// line, blanks many.  The occurrences of a two-byte marker follow the
// order of their bytes at either index, so the first found is the first.
std::size_t FindMarker(std::string_view line, const char (&marker)[3],
                       std::size_t rareAt) {
  const char* bytes = line.data();
  std::size_t size = line.size();
  if (size < 2) return kAbsent;
  // The rare byte is looked for where a whole marker fits around it.
  std::size_t from = rareAt;
  std::size_t end = size - 1 + rareAt;
  while (from < end) {
    const void* found = std::memchr(bytes + from, marker[rareAt], end - from);
    if (found == nullptr) return kAbsent;
    std::size_t at = static_cast<std::size_t>(
        static_cast<const char*>(found) - bytes);
    std::size_t start = at - rareAt;
    if (bytes[start + 1 - rareAt] == marker[1 - rareAt]) return start;
    from = at + 1;
  }
  return kAbsent;
}

}  // namespace

DataLineParts SplitDataLine(std::string_view line) {
  DataLineParts parts = {false, {}, {}, {}};
  std::size_t p = FindMarker(line, "> ", 0);
  std::size_t q = FindMarker(line, " '", 1);
  if (line.empty()) return parts;  // not malformed: every part is empty
  parts.malformed = p == kAbsent || q == kAbsent;
  if (parts.malformed) return parts;
  // p and q are 0-based: head ends with the blank of "> ", the code lies
  // between the markers, and the tail begins with the blank of " '".
  const char* bytes = line.data();
  parts.head = std::string_view(bytes, p + 2);
  if (q > p + 2) parts.code = std::string_view(bytes + p + 2, q - p - 2);
  parts.tail = std::string_view(bytes + q, line.size() - q);
  return parts;
}

}  // namespace konvtal
