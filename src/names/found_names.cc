#include "names/found_names.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace konvtal {

namespace {

const std::uint32_t kNoName = UINT32_MAX;

// The slots a cache starts with; it doubles up to the limits' foundSlots.
const std::size_t kFirstSlots = 256;

// FNV-1a over the code's bytes, its bits spread once more for the slot
// taken from its top (the probes are bounded: no hash needs a seed here).
std::uint64_t HashOf(std::string_view code) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (char byte : code)
    hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001B3u;
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9u;
  hash ^= hash >> 32;
  return hash | 1;
}

std::size_t HomeOf(std::uint64_t hash, std::size_t count) {
  return static_cast<std::size_t>(hash >> 32) & (count - 1);
}

std::string_view CodeOf(const FoundNames& found, const FoundSlot& slot) {
  return std::string_view(found.bytes.data() + slot.at, slot.codeSize);
}

// The free slot for `hash` among its probes in `slots`, or none.
FoundSlot* FreeSlot(CacheVector<FoundSlot>& slots, std::uint64_t hash) {
  std::size_t at = HomeOf(hash, slots.size());
  for (std::size_t probe = 0; probe < kFoundProbes; ++probe) {
    if (slots[at].hash == 0) return &slots[at];
    at = (at + 1) & (slots.size() - 1);
  }
  return nullptr;
}

void Forget(FoundNames& found) {
  std::fill(found.slots.begin(), found.slots.end(), FoundSlot());
  found.bytes.clear();
  found.taken = 0;
}

// Twice the slots, the outcomes kept moved to their new places; one that
// finds no free slot there is forgotten.
void Grow(FoundNames& found) {
  CacheVector<FoundSlot> grown(found.slots.size() * 2);
  std::size_t taken = 0;
  for (const FoundSlot& slot : found.slots) {
    if (slot.hash == 0) continue;
    FoundSlot* free = FreeSlot(grown, slot.hash);
    if (free == nullptr) continue;
    *free = slot;
    ++taken;
  }
  found.slots.swap(grown);
  found.taken = taken;
}

}  // namespace

void FoundInCopy(FoundNames& found, std::uint64_t copyId) {
  if (found.copyId == copyId) return;
  Forget(found);
  found.copyId = copyId;
  found.startKnown = false;
}

bool RecallFound(const FoundNames& found, std::string_view code, bool& isNamed,
                 std::string_view& name) {
  if (found.taken == 0) return false;
  const std::uint64_t hash = HashOf(code);
  std::size_t at = HomeOf(hash, found.slots.size());
  for (std::size_t probe = 0; probe < kFoundProbes; ++probe) {
    const FoundSlot& slot = found.slots[at];
    if (slot.hash == 0) return false;
    if (slot.hash == hash && CodeOf(found, slot) == code) {
      isNamed = slot.nameSize != kNoName;
      if (isNamed)
        name = std::string_view(found.bytes.data() + slot.at + slot.codeSize,
                                slot.nameSize);
      return true;
    }
    at = (at + 1) & (found.slots.size() - 1);
  }
  return false;
}

void KeepFound(FoundNames& found, const CacheLimits& limits,
               std::string_view code, bool isNamed, std::string_view name) {
  if (!isNamed) name = std::string_view();
  const std::size_t need = code.size() + name.size();
  const std::size_t most = std::min<std::size_t>(limits.foundBytes, UINT32_MAX);
  if (need > most / 64 || limits.foundSlots < 1) return;
  try {
    if (found.slots.empty()) {
      std::size_t first = 1;  // a power of two, for the slots' mask
      while (first * 2 <= std::min(kFirstSlots, limits.foundSlots)) first *= 2;
      found.slots.resize(first);
    }
    // At most half the slots taken, so that a probe seldom meets its end.
    if (2 * (found.taken + 1) > found.slots.size()) {
      if (found.slots.size() * 2 <= limits.foundSlots)
        Grow(found);
      else
        Forget(found);
    }
    if (found.bytes.size() + need > most) Forget(found);
    const std::uint64_t hash = HashOf(code);
    FoundSlot* slot = FreeSlot(found.slots, hash);
    if (slot == nullptr) return;  // its probes are taken: not kept
    if (found.bytes.capacity() < found.bytes.size() + need)
      found.bytes.reserve(std::min(
          most, std::max(2 * found.bytes.capacity(), found.bytes.size() + need)));
    slot->at = static_cast<std::uint32_t>(found.bytes.size());
    found.bytes.insert(found.bytes.end(), code.begin(), code.end());
    found.bytes.insert(found.bytes.end(), name.begin(), name.end());
    slot->codeSize = static_cast<std::uint32_t>(code.size());
    slot->nameSize =
        isNamed ? static_cast<std::uint32_t>(name.size()) : kNoName;
    slot->hash = hash;
    ++found.taken;
  } catch (const std::bad_alloc&) {
    FoundNames empty;  // only a cache
    empty.copyId = found.copyId;
    empty.startKnown = found.startKnown;
    empty.startsAtEnd = found.startsAtEnd;
    found = std::move(empty);
  }
}

}  // namespace konvtal
