#include "text/text.h"

namespace konvtal {

int FindText(const Text& needle, const Text& text) {
  if (needle.empty()) return 0;
  Text::size_type at = text.find(needle);
  return at == Text::npos ? 0 : static_cast<int>(at) + 1;
}

Text SubText(const Text& text, std::int64_t start, std::int64_t count) {
  if (start < 1) start = 1;
  std::int64_t length = static_cast<std::int64_t>(text.size());
  if (start > length || count < 1) return Text();
  if (count > length - start + 1) count = length - start + 1;
  return text.substr(static_cast<Text::size_type>(start - 1),
                     static_cast<Text::size_type>(count));
}

void RemoveAt(Text& text, std::int64_t start, std::int64_t count) {
  std::int64_t length = static_cast<std::int64_t>(text.size());
  if (start < 1 || start > length || count < 1) return;
  if (count > length - start + 1) count = length - start + 1;
  text.erase(static_cast<Text::size_type>(start - 1),
             static_cast<Text::size_type>(count));
}

std::string_view TrimLeadingView(std::string_view text) {
  std::string_view::size_type first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= 32)
    ++first;
  return text.substr(first);
}

Text TrimLeading(const Text& text) { return Text(TrimLeadingView(text)); }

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
