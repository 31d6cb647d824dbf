// Texts are byte strings of any length; every byte 0 to 255 may occur and no
// code page is ever applied.  Positions are 1-based, as in the messages and
// line formats the program deals in.
#ifndef KONVTAL_TEXT_TEXT_H_
#define KONVTAL_TEXT_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace konvtal {

typedef std::string Text;

// Position of the leftmost occurrence of `needle` in `text`, 0 when absent.
// An empty needle is never found.
int FindText(const Text& needle, const Text& text);

// The `count` bytes from `start` on.  A start below 1 counts as 1 without
// shortening the count; a start beyond the end or a count below 1 gives "";
// a count past the end stops at the end.
Text SubText(const Text& text, std::int64_t start, std::int64_t count);

// Removes up to `count` bytes from `start` on, in place.  Nothing happens
// when start is below 1 or beyond the end, or count is below 1.
void RemoveAt(Text& text, std::int64_t start, std::int64_t count);

// `text` without its leading bytes 0 to 32.
Text TrimLeading(const Text& text);
std::string_view TrimLeadingView(std::string_view text);

// `text` with a to z upper-cased; every other byte unchanged.
Text UpperAscii(const Text& text);

// `n` in decimal: a minus sign when negative, no leading zeros.
Text DecimalText(std::int32_t n);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_TEXT_H_
