#include "text/text.h"

namespace konvtal {

std::string_view TrimLeadingView(std::string_view text) {
  std::string_view::size_type first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= 32)
    ++first;
  return text.substr(first);
}

Text UpperAscii(const Text& text) {
  Text upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

Text DecimalText(std::int32_t n) {
  // Work on the magnitude as 64 bits so that the smallest value has one.
  std::int64_t magnitude = n < 0 ? -static_cast<std::int64_t>(n) : n;
  char digits[12];
  int used = 0;
  do {
    digits[used++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  Text result = n < 0 ? "-" : "";
  while (used > 0) result += digits[--used];
  return result;
}

}  // namespace konvtal
