// Texts are byte strings of any length; every byte 0 to 255 may occur and no
// code page is ever applied.
#ifndef KONVTAL_TEXT_TEXT_H_
#define KONVTAL_TEXT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace konvtal {

typedef std::string Text;

// `text` without its leading bytes 0 to 32.
std::string_view TrimLeadingView(std::string_view text);

// `text` with a to z upper-cased; every other byte unchanged.
Text UpperAscii(const Text& text);

// `n` in decimal: a minus sign when negative, no leading zeros.
Text DecimalText(std::int32_t n);

// Room for DecimalText of any value: a minus sign and ten digits.
const std::size_t kDecimalRoom = 11;

// DecimalText(n), written into `room`, which the result points into; takes
// no memory.
std::string_view DecimalDigits(std::int32_t n, char (&room)[kDecimalRoom]);

}  // namespace konvtal

#endif  // KONVTAL_TEXT_TEXT_H_
