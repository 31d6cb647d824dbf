#include "names/found_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace konvtal {

namespace {

// Within every pair of limits, whatever is recalled is what was kept last
// for that code in that copy, the memory held stays within the slots and
// bytes the limits give, and an outcome too long to keep is never
// recalled.  Small limits make the cache forget and grow again and again.
TEST(FoundNames, RecallsOnlyWhatWasKeptWithinItsBounds) {
  const struct {
    std::size_t slots;
    std::size_t bytes;
  } cases[] = {{1, 1 << 20}, {3, 1 << 20}, {16, 1 << 20}, {1 << 16, 640},
               {1 << 10, 1 << 14}, {0, 1 << 20}, {1 << 16, 1 << 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slots) + " slots, " +
                 std::to_string(c.bytes) + " bytes");
    CacheLimits limits;
    limits.foundSlots = c.slots;
    limits.foundBytes = c.bytes;
    const std::size_t heldBefore = CacheMeter::held;
    CacheMeter::peak = heldBefore;
    {
      FoundNames found;
      std::map<std::string, std::string> kept;  // "" : not found
      std::uint64_t copy = 1;
      FoundInCopy(found, copy);
      for (int i = 0; i < 5000; ++i) {
        if (i % 1700 == 1699) {
          FoundInCopy(found, ++copy);  // another copy: nothing kept holds
          kept.clear();
        }
        std::string code = "K" + std::to_string(i * 7919 % 3000);
        if (i % 13 == 0) code.clear();  // the empty code is a code too
        bool isNamed = i % 5 != 0;
        std::string name = isNamed ? "n" + std::to_string(i) : "";
        if (i % 97 == 0) name.assign(c.bytes / 64 + 1, 'x');  // too long
        bool wasNamed = false;
        std::string_view recalled = "left";
        if (RecallFound(found, code, wasNamed, recalled)) {
          ASSERT_EQ(kept.count(code), 1u) << code;
          EXPECT_EQ(wasNamed ? "+" + std::string(recalled) : "", kept[code])
              << code;
          if (!wasNamed) {
            EXPECT_EQ(recalled, "left");
          }
          continue;
        }
        KeepFound(found, limits, code, isNamed, name);
        kept[code] = isNamed ? "+" + name : "";
        if (code.size() + (isNamed ? name.size() : 0) > c.bytes / 64) {
          EXPECT_FALSE(RecallFound(found, code, wasNamed, recalled)) << code;
        }
      }
    }
    EXPECT_EQ(CacheMeter::held, heldBefore);
    EXPECT_LE(CacheMeter::peak - heldBefore,
              c.slots * sizeof(FoundSlot) + c.bytes);
  }
}

// Within the default limits the slots grow with what is kept: of 10,000
// outcomes, only one whose probes were all taken may be left out.
TEST(FoundNames, RecallsEveryOutcomeWhileThereIsRoom) {
  CacheLimits limits;
  FoundNames found;
  FoundInCopy(found, 7);
  for (int i = 0; i < 10000; ++i)
    KeepFound(found, limits, "C" + std::to_string(i), i % 2 == 0,
              "name" + std::to_string(i));
  int recalled = 0;
  for (int i = 0; i < 10000; ++i) {
    bool isNamed = false;
    std::string_view name;
    if (!RecallFound(found, "C" + std::to_string(i), isNamed, name)) continue;
    ++recalled;
    EXPECT_EQ(isNamed, i % 2 == 0);
    if (isNamed) {
      EXPECT_EQ(name, "name" + std::to_string(i));
    }
  }
  EXPECT_GE(recalled, 9900);
}

}  // namespace

}  // namespace konvtal
