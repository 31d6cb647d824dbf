// crafted_keys: a name file whose keys an unseeded hash puts in a few
// slots of the index, the attack that a hash seeded anew for every run
// takes away.
//
//   crafted_keys COUNT > navne.txt
//
// Writes COUNT lines "KEY name" whose keys libstdc++'s std::hash of a
// string (the hash the index once used, unseeded) sends, in a table sized
// as it then was for such a file, to its first thousandth of slots.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::uint64_t count = std::strtoull(argv[1], nullptr, 10);
  // The table the index laid out for a file of `count` keyed lines.
  const std::uint64_t slots = count + 1 + (count + 1) / 2 + 1;
  std::uint64_t written = 0;
  for (std::uint64_t candidate = 0; written < count; ++candidate) {
    std::string key = "C" + std::to_string(candidate);
    std::uint64_t hash = std::hash<std::string_view>()(key);
    std::uint32_t mixed = static_cast<std::uint32_t>(hash ^ (hash >> 32));
    std::uint64_t slot = (std::uint64_t{mixed} * slots) >> 32;
    if (slot >= slots / 1000) continue;
    std::printf("%s n%llu\r\n", key.c_str(),
                static_cast<unsigned long long>(written));
    ++written;
  }
  return 0;
}
