#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "text/line_rule.h"
#include "unit/exact_bytes.h"

namespace konvtal {

namespace {

// Every byte value at every place of the first three words, with a stop
// after it or none: the first stop is found where it is, and no other
// byte is taken for one (those 128 higher, nor the bytes below the
// highest stop that are not stops, nor a stop after a byte that borrows).
TEST(FirstOf, FindsTheFirstStopAtEveryPlaceWhateverTheOtherBytes) {
  const std::string stops = std::string(" !") + kCR + kSUB;
  for (int value = 0; value < 256; ++value) {
    for (std::size_t size = 1; size <= 24; ++size) {
      for (std::size_t at = 0; at < size; ++at) {
        for (std::size_t stop = at; stop <= size; ++stop) {
          std::string bytes(size, 'x');
          bytes[at] = static_cast<char>(value);
          if (stop < size && stop != at) bytes[stop] = kCR;
          std::size_t expected = bytes.find_first_of(stops);
          if (expected == std::string::npos) expected = size;
          std::unique_ptr<char[]> copy = Exactly(bytes);
          ASSERT_EQ((FirstOf<' ', '!', kCR, kSUB>(copy.get(), size)), expected)
              << "byte " << value << " at " << at << " of " << size
              << ", CR at " << stop;
        }
      }
    }
  }
}

TEST(FirstOf, FindsNothingInNoBytes) {
  EXPECT_EQ((FirstOf<kCR, kSUB>("", 0)), 0u);
}

}  // namespace

}  // namespace konvtal
