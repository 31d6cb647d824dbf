// The program's view of the clocks: the one that stamps files and the local
// date and time.  One back end per system implements it (clock-posix.cc,
// clock-win32.cc).
#ifndef KONVTAL_PLATFORM_CLOCK_H_
#define KONVTAL_PLATFORM_CLOCK_H_

#include <cstdint>

namespace konvtal {

namespace os {

// The time now on the clock that stamps files, in nanoseconds since 1970.
std::int64_t FileClock();

struct LocalDateTime {
  int year, month, day;      // month 1 to 12
  int hour, minute, second;  // hour 0 to 23
};
LocalDateTime ReadLocalClock();

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_CLOCK_H_
