#include "names/kept_copy.h"

#include <gtest/gtest.h>

namespace konvtal {

namespace {

const std::int64_t kSecond = 1000000000;

os::FileIdentity Changed(std::int64_t modified, std::int64_t changed) {
  return os::FileIdentity{true, 1, 2, 3, modified, changed};
}

// Trust goes by the change time, which the system stamps from its own
// clock: a modification time set ahead (clock skew, cp -p from another
// machine) neither withholds it nor stands for a change.
TEST(TrustedWhenRead, GoesByTheChangeTimeAndTheWindowOfTheTimes) {
  const std::int64_t now = 1000 * kSecond;
  const std::int64_t window = 10000000;  // 10 ms
  struct Case {
    const char* what;
    os::FileIdentity identity;
    std::int64_t window;
    bool trusted;
  } const cases[] = {
      {"still for longer than the window", Changed(now - 5, now - 2 * window),
       window, true},
      {"changed within the window", Changed(now - 2 * window, now - window / 2),
       window, false},
      {"changed at the window's edge", Changed(now - window, now - window),
       window, false},
      {"modified an hour ahead, changed long ago",
       Changed(now + 3600 * kSecond, now - 60 * kSecond), window, true},
      {"modified long ago, changed moments ago",
       Changed(now - 60 * kSecond, now - window / 2), window, false},
      {"whole-second times, changed a second ago",
       Changed(now - kSecond, now - kSecond), os::kCoarseTimesWindow, false},
      {"whole-second times, still for three seconds",
       Changed(now - 3 * kSecond, now - 3 * kSecond), os::kCoarseTimesWindow,
       true},
      {"no change time kept", Changed(0, 0), os::kNoChangeTime, false},
      {"changed in the future", Changed(now, now + kSecond), window, false},
      {"not a regular file", os::FileIdentity{false, 0, 0, 0, 0, 0}, window,
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TrustedWhenRead(c.identity, now, c.window), c.trusted)
        << c.what;
}

}  // namespace

}  // namespace konvtal
