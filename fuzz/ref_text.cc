#include "ref_text.h"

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

Text TrimLeading(const Text& text) { return Text(TrimLeadingView(text)); }

}  // namespace konvtal
