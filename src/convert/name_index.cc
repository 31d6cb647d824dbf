#include "convert/name_index.h"

#include <algorithm>
#include <functional>

#include "convert/name_line.h"
#include "text/line_file.h"

namespace {

const std::uint32_t kFree = ~std::uint32_t(0);

std::size_t SlotFor(std::string_view key, std::size_t mask) {
  return std::hash<std::string_view>()(key) & mask;
}

std::string_view KeyOf(const NameIndex& index, const NameIndex::Slot& slot) {
  return index.content.substr(slot.keyOffset, slot.keyLength);
}

// Where `part`, a view into `content`, begins; an empty part may point
// nowhere.
std::uint32_t OffsetIn(std::string_view content, std::string_view part) {
  if (part.empty()) return 0;
  return static_cast<std::uint32_t>(part.data() - content.data());
}

}  // namespace

void BuildNameIndex(NameIndex& index, std::uint64_t contentId,
                    std::string_view content, std::size_t budget) {
  index.contentId = contentId;
  index.content = content;
  index.slots.clear();
  // Every line end is a CR, so lines are at most the CRs plus one.
  std::size_t lines =
      1 + static_cast<std::size_t>(
              std::count(content.begin(), content.end(), '\r'));
  std::size_t count = 16;
  while (count < 2 * lines) count *= 2;
  index.usable = count * sizeof(NameIndex::Slot) <= budget &&
                 content.size() < kFree;
  if (!index.usable) return;
  index.slots.assign(count, NameIndex::Slot{0, 0, kFree, 0});
  std::size_t mask = count - 1;
  std::size_t pos = 0;
  std::string_view line;
  while (NextLineIn(content, pos, line)) {
    NameLineParts parts = ParseNameLine(line);
    std::size_t at = SlotFor(parts.key, mask);
    while (index.slots[at].nameOffset != kFree &&
           KeyOf(index, index.slots[at]) != parts.key)
      at = (at + 1) & mask;
    if (index.slots[at].nameOffset != kFree) continue;  // the first one wins
    index.slots[at] = NameIndex::Slot{OffsetIn(content, parts.key),
                                      static_cast<std::uint32_t>(parts.key.size()),
                                      OffsetIn(content, parts.name),
                                      static_cast<std::uint32_t>(parts.name.size())};
  }
}

bool LookUpName(const NameIndex& index, std::string_view code,
                std::string_view& name) {
  std::size_t mask = index.slots.size() - 1;
  for (std::size_t at = SlotFor(code, mask);; at = (at + 1) & mask) {
    const NameIndex::Slot& slot = index.slots[at];
    if (slot.nameOffset == kFree) return false;
    if (KeyOf(index, slot) == code) {
      name = index.content.substr(slot.nameOffset, slot.nameLength);
      return true;
    }
  }
}
