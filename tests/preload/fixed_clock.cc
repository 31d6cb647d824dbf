// Preloaded into the program under test: the clock stands still at the local
// time in KONVTAL_FIXED_CLOCK ("YYYY-MM-DD HH:MM:SS"), so that what depends
// on the time of a run can be checked exactly.  time() and the real-time
// clock of clock_gettime() are fixed; every other clock runs on.
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

bool FixedTime(time_t* fixed) {
  const char* text = getenv("KONVTAL_FIXED_CLOCK");
  struct tm local = {};
  if (!text || sscanf(text, "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon,
                      &local.tm_mday, &local.tm_hour, &local.tm_min,
                      &local.tm_sec) != 6)
    return false;
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  *fixed = mktime(&local);
  return true;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock_id, struct timespec* tp) {
  time_t fixed;
  if (clock_id == CLOCK_REALTIME && FixedTime(&fixed)) {
    tp->tv_sec = fixed;
    tp->tv_nsec = 0;
    return 0;
  }
  return static_cast<int>(syscall(SYS_clock_gettime, clock_id, tp));
}

extern "C" time_t time(time_t* timer) {
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return static_cast<time_t>(-1);
  if (timer) *timer = now.tv_sec;
  return now.tv_sec;
}
