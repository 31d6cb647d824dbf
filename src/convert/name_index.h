// An index of the keys of a name file held in memory: the lookup of a code
// then costs one hash probe instead of a scan of the file from its start.
// It gives exactly what the scan gives: the name of the first line in file
// order whose key equals the code.
#ifndef KONVTAL_CONVERT_NAME_INDEX_H_
#define KONVTAL_CONVERT_NAME_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct NameIndex {
  std::uint64_t contentId = 0;  // the kept content it was built over
  bool usable = false;          // false when it would not fit its budget
  std::string_view content;
  struct Slot {
    std::uint32_t keyOffset, keyLength, nameOffset, nameLength;
  };
  std::vector<Slot> slots;  // open addressing; nameOffset ~0 marks a free slot
};

// Builds the index over `content` (the whole name file) unless its slots
// would take more than `budget` bytes; `usable` says which.
void BuildNameIndex(NameIndex& index, std::uint64_t contentId,
                    std::string_view content, std::size_t budget);

// The name of the first line whose key is `code`; false when none is.
bool LookUpName(const NameIndex& index, std::string_view code,
                std::string_view& name);

#endif  // KONVTAL_CONVERT_NAME_INDEX_H_
