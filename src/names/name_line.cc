#include "names/name_line.h"

namespace konvtal {

NameLineParts ParseNameLine(std::string_view line) {
  std::string_view::size_type bang = line.find('!');
  if (bang != std::string_view::npos) line = line.substr(0, bang);
  line = TrimLeadingView(line);
  NameLineParts parts;
  std::string_view::size_type blank = line.find(' ');
  if (blank == std::string_view::npos) {
    parts.name = line;  // no blank: the key is empty, the name is all of it
  } else {
    parts.key = line.substr(0, blank);
    parts.name = TrimLeadingView(line.substr(blank));
  }
  return parts;
}

std::string KeyMark(std::string_view code) {
  std::string mark(code);
  mark += ' ';  // the blank ParseNameLine splits at
  return mark;
}

}  // namespace konvtal
