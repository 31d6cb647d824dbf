#include "platform/command_line.h"

#include <cstddef>

namespace konvtal {

namespace {

const char kQuote = '"';

bool IsSeparator(char byte) {
  unsigned char code = static_cast<unsigned char>(byte);
  return code >= 1 && code <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> arguments;
  std::size_t at = 0;
  const std::size_t end = line.size();
  for (;;) {
    // Separators and empty pairs of quotes before an argument.
    while (at < end) {
      if (IsSeparator(line[at])) {
        ++at;
      } else if (line[at] == kQuote && at + 1 < end && line[at + 1] == kQuote) {
        at += 2;
      } else {
        break;
      }
    }
    if (at == end) break;

    std::string argument;
    while (at < end && !IsSeparator(line[at])) {
      if (line[at] != kQuote) {
        argument += line[at++];
        continue;
      }
      std::size_t close = line.find(kQuote, at + 1);
      if (close == std::string::npos) close = end;
      argument.append(line, at + 1, close - at - 1);
      at = close < end ? close + 1 : end;
    }
    // Only a lone quote at the very end of the line gives nothing here.
    if (!argument.empty()) arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace konvtal
