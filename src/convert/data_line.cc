#include "convert/data_line.h"

DataLineParts SplitDataLine(const Text& line) {
  DataLineParts parts;
  std::int64_t p = FindText("> ", line);
  std::int64_t q = FindText(" '", line);
  std::int64_t n = static_cast<std::int64_t>(line.size());
  parts.malformed = n >= 1 && (p == 0 || q == 0);
  if (parts.malformed) return parts;
  parts.head = SubText(line, 1, p + 1);
  parts.code = SubText(line, p + 2, q - p - 2);
  parts.tail = SubText(line, q, n);
  return parts;
}
