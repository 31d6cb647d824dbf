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

std::string_view DecimalDigits(std::int32_t n, char (&room)[kDecimalRoom]) {
  // The magnitude unsigned, so that the smallest value has one too.
  std::uint32_t magnitude = static_cast<std::uint32_t>(n);
  if (n < 0) magnitude = 0u - magnitude;
  std::size_t first = kDecimalRoom;
  do {
    room[--first] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude > 0);
  if (n < 0) room[--first] = '-';
  return std::string_view(room + first, kDecimalRoom - first);
}

Text DecimalText(std::int32_t n) {
  char room[kDecimalRoom];
  return Text(DecimalDigits(n, room));
}

}  // namespace konvtal
