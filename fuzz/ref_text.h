// The string rules of the reference models, with 1-based positions as the
// rules of data lines and name lines are written: the fuzz targets check the
// program's own code against models built from these.
#ifndef KONVTAL_FUZZ_REF_TEXT_H_
#define KONVTAL_FUZZ_REF_TEXT_H_

#include <cstdint>

#include "text/text.h"

namespace konvtal {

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

// `text` without its leading bytes 0 to 32 (TrimLeadingView as a Text).
Text TrimLeading(const Text& text);

}  // namespace konvtal

#endif  // KONVTAL_FUZZ_REF_TEXT_H_
