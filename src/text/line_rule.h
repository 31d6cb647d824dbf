// The line rule of every file the program reads: a line ends at CR or
// CR LF, a lone LF and NUL are data, and byte 26 (SUB) ends the content.
// Pure: the reader of LineFile and the scans of content in memory share it.
#ifndef KONVTAL_TEXT_LINE_RULE_H_
#define KONVTAL_TEXT_LINE_RULE_H_

#include <cstddef>
#include <string_view>

namespace konvtal {

const char kCR = 13;
const char kLF = 10;
const char kSUB = 26;

// Offset of the first CR or SUB in the `left` bytes at `start`, or `left`.
std::size_t LineBreakAt(const char* start, std::size_t left);

// The next line of `content` from `pos` by the rule above, moving `pos`
// past its line end; false at the end (SUB or no bytes left).
bool NextLineIn(std::string_view content, std::size_t& pos,
                std::string_view& line);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_LINE_RULE_H_
