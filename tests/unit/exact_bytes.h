// Bytes in memory of exactly their size, for tests of scans that read a
// word at a time: AddressSanitizer then sees a read past them.
#ifndef KONVTAL_TESTS_UNIT_EXACT_BYTES_H_
#define KONVTAL_TESTS_UNIT_EXACT_BYTES_H_

#include <memory>
#include <string>

namespace konvtal {

// A copy of `bytes` in an allocation of their size (one byte when there
// are none).
inline std::unique_ptr<char[]> Exactly(const std::string& bytes) {
  std::unique_ptr<char[]> copy(
      new char[bytes.size() + (bytes.empty() ? 1 : 0)]);
  bytes.copy(copy.get(), bytes.size());
  return copy;
}

}  // namespace konvtal

#endif  // KONVTAL_TESTS_UNIT_EXACT_BYTES_H_
