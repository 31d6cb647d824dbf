// Dates and times of day written the way the regional settings write them.
//
// The pattern language: d dd (day), ddd dddd (day names), ddddd (the short
// date pattern), dddddd and longer (the long date pattern); m mm (month, or
// minutes when the nearest letter before is an h), mmm, mmmm and longer
// (month names); y yy (year of the century), yyy and longer (the year);
// h hh (hour, 12-hour when a designator belongs to it); n nn, s ss (minutes,
// seconds); t (short time pattern), tt (long time pattern); c (short date,
// then the long time unless it is midnight); ampm, am/pm, a/p (designators);
// aaa aaaa (day names); g (the era: nothing, the calendar being the
// Gregorian one) and e (the year); / and : (the separators); text in ' or "
// quotes.  Letters may be of either case; a run of one repeated byte is one
// element.
#ifndef KONVTAL_BACKUP_DATE_TEXT_H_
#define KONVTAL_BACKUP_DATE_TEXT_H_

#include <cstddef>

#include "backup/regional_settings.h"
#include "platform/clock.h"
#include "text/text.h"

namespace konvtal {

// The longest text a pattern gives; the rest is cut off.
const std::size_t kLongestDateText = 256;

// `pattern` written for the date and time of day `when`.  Elements that
// expand a pattern (ddddd, dddddd, t, c) expand it one level deep: inside it
// they write nothing.
Text PatternText(const RegionalSettings& settings, const Text& pattern,
                 const os::LocalDateTime& when);

// The date (month 1 to 12) written by the short date pattern, at the time of
// day 00:00:00.
Text DateText(const RegionalSettings& settings, int year, int month, int day);

// The time of day (hour 0 to 23) written by the long time pattern: the hour,
// minutes and seconds with the time separator between, and on the 12-hour
// clock the designator before or after, one blank between.
Text TimeText(const RegionalSettings& settings, int hour, int minute,
              int second);

}  // namespace konvtal

#endif  // KONVTAL_BACKUP_DATE_TEXT_H_
