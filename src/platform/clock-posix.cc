// The POSIX back end of clock.h.
#include <time.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/posix_calls.h"

namespace konvtal {

namespace os {

std::int64_t FileClock() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

LocalDateTime ReadLocalClock() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  LocalDateTime clock;
  clock.year = local.tm_year + 1900;
  clock.month = local.tm_mon + 1;
  clock.day = local.tm_mday;
  clock.hour = local.tm_hour;
  clock.minute = local.tm_min;
  clock.second = local.tm_sec;
  return clock;
}

}  // namespace os

}  // namespace konvtal
