#include "convert/data_line.h"

namespace konvtal {

namespace {

// 1-based position of the first `marker`, 0 when absent.
std::size_t PositionOf(std::string_view marker, std::string_view line) {
  std::string_view::size_type at = line.find(marker);
  return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace

DataLineParts SplitDataLine(std::string_view line) {
  DataLineParts parts = {false, {}, {}, {}};
  std::size_t p = PositionOf("> ", line);
  std::size_t q = PositionOf(" '", line);
  if (line.empty()) return parts;  // not malformed: every part is empty
  parts.malformed = p == 0 || q == 0;
  if (parts.malformed) return parts;
  parts.head = line.substr(0, p + 1);
  if (q > p + 2) parts.code = line.substr(p + 1, q - p - 2);
  parts.tail = line.substr(q - 1);
  return parts;
}

}  // namespace konvtal
