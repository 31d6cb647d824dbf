#include "text/line_rule.h"

#include <cstring>

namespace konvtal {

std::size_t LineBreakAt(const char* start, std::size_t left) {
  const char* cr = static_cast<const char*>(std::memchr(start, kCR, left));
  std::size_t span = cr ? static_cast<std::size_t>(cr - start) : left;
  const char* sub = static_cast<const char*>(std::memchr(start, kSUB, span));
  return sub ? static_cast<std::size_t>(sub - start) : span;
}

bool NextLineIn(std::string_view content, std::size_t& pos,
                std::string_view& line) {
  if (pos >= content.size() || content[pos] == kSUB) return false;
  std::size_t left = content.size() - pos;
  std::size_t span = LineBreakAt(content.data() + pos, left);
  line = content.substr(pos, span);
  pos += span;
  if (span < left && content[pos] == kCR) {
    ++pos;
    if (pos < content.size() && content[pos] == kLF) ++pos;
  }
  return true;
}

}  // namespace konvtal
