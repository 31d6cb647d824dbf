// The Win32 back end of clock.h.
#include "platform/clock.h"
#include "platform/win32_internal.h"

namespace konvtal {

namespace os {

std::int64_t FileClock() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return NanosecondsFrom(Join(now.dwHighDateTime, now.dwLowDateTime));
}

LocalDateTime ReadLocalClock() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalDateTime clock;
  clock.year = now.wYear;
  clock.month = now.wMonth;
  clock.day = now.wDay;
  clock.hour = now.wHour;
  clock.minute = now.wMinute;
  clock.second = now.wSecond;
  return clock;
}

}  // namespace os

}  // namespace konvtal
