// The program's view of the user's regional date and time settings.  One
// back end per system implements it (locale-posix.cc, locale-win32.cc).
#ifndef KONVTAL_PLATFORM_LOCALE_H_
#define KONVTAL_PLATFORM_LOCALE_H_

#include <string>

namespace konvtal {

namespace os {

// The regional date and time settings, as the user's locale holds them.
enum class LocaleItem {
  kDateSeparator,
  kShortDatePattern,  // in the program's pattern language (d, m, y, ...)
  kLongDatePattern,
  kTimeSeparator,
  kAmDesignator,
  kPmDesignator,
  kHourLeadingZero,      // decimal text: "0" none, other values leading zero
  kClock,                // decimal text: "0" 12-hour, other values 24-hour
  kDesignatorPosition,   // decimal text: "0" after the time, other before
  kMonthName,            // index 1 to 12, January first
  kAbbreviatedMonthName,
  kDayName,              // index 1 to 7, Sunday first
  kAbbreviatedDayName,   // the last item
};
const int kLocaleItemCount =
    static_cast<int>(LocaleItem::kAbbreviatedDayName) + 1;

// Sets `value` and returns true when the locale has the item; false when it
// cannot be read (the caller then takes its default).  `index` counts the
// names from 1; the other items ignore it.
bool ReadLocaleItem(LocaleItem item, int index, std::string& value);

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_LOCALE_H_
