/*
 * Splits name lines where PlaceKey's scan stops, and builds search marks.
 */
#include "names/name_line.h"

namespace konvtal {

NameLineParts ParseNameLine(std::string_view line) {
  KeyPlace place = PlaceKey(line.data(), line.size(), LineBytes::kWholeLine);
  NameLineParts parts;
  // For "K!x y" the scan stops at "!", so the key stays empty.
  if (place.keyed)
    parts.key = line.substr(place.keyStart, place.keyEnd - place.keyStart);
  parts.name = NameAfterKey(line, place);
  return parts;
}

std::string KeyMark(std::string_view code) {
  std::string mark(code);
  // Without the blank, "K1" would also match in "K19 v".
  mark += kKeyEnd;
  return mark;
}

}  // namespace konvtal
