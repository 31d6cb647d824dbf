// The POSIX back end of locale.h: the settings of the LC_TIME locale in
// force, as nl_langinfo gives them, its formats read by c_locale_format.h.
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "platform/c_locale_format.h"
#include "platform/locale.h"

namespace konvtal {

namespace os {

namespace {

// The LC_TIME locale in force, or false for C and POSIX, which count as no
// regional settings at all.
bool HaveRegionalLocale() {
  static int have = -1;
  if (have < 0) {
    // C.UTF-8 is the C locale with another character set: no settings.
    const char* name = setlocale(LC_TIME, "");
    have = name && std::strcmp(name, "C") != 0 &&
           std::strcmp(name, "POSIX") != 0 && std::strncmp(name, "C.", 2) != 0;
  }
  return have != 0;
}

bool ReadText(nl_item item, std::string& value) {
  const char* text = nl_langinfo(item);
  if (!text) return false;
  value = text;
  return true;
}

// The name at `index` of `items`, counted from 1.
bool ReadName(const nl_item* items, int count, int index, std::string& value) {
  if (index < 1 || index > count) return false;
  return ReadText(items[index - 1], value);
}

const nl_item kMonthNames[12] = {MON_1, MON_2, MON_3,  MON_4,
                                 MON_5, MON_6, MON_7,  MON_8,
                                 MON_9, MON_10, MON_11, MON_12};
const nl_item kAbbreviatedMonthNames[12] = {
    ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
    ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
const nl_item kDayNames[7] = {DAY_1, DAY_2, DAY_3, DAY_4,
                              DAY_5, DAY_6, DAY_7};
const nl_item kAbbreviatedDayNames[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4,
                                         ABDAY_5, ABDAY_6, ABDAY_7};

}  // namespace

// The date and time settings come from the formats D_FMT and T_FMT, the
// texts straight from nl_langinfo.
bool ReadLocaleItem(LocaleItem item, int index, std::string& value) {
  if (!HaveRegionalLocale()) return false;
  std::string pattern;
  char separator = 0;
  CTimeSettings time = {false, false, false, 0};
  switch (item) {
    case LocaleItem::kDateSeparator:
      if (!DatePatternFromCFormat(nl_langinfo(D_FMT), pattern, separator) ||
          separator == 0)
        return false;
      value = std::string(1, separator);
      return true;
    case LocaleItem::kShortDatePattern:
      return DatePatternFromCFormat(nl_langinfo(D_FMT), value, separator);
    case LocaleItem::kLongDatePattern:
      return false;  // the C library has no long date format
    case LocaleItem::kTimeSeparator:
    case LocaleItem::kHourLeadingZero:
    case LocaleItem::kClock:
    case LocaleItem::kDesignatorPosition: {
      if (!TimeSettingsFromCFormat(nl_langinfo(T_FMT), time)) return false;
      if (item == LocaleItem::kTimeSeparator) {
        if (time.separator == 0) return false;
        value = std::string(1, time.separator);
      } else if (item == LocaleItem::kHourLeadingZero) {
        value = time.hourLeadingZero ? "1" : "0";
      } else if (item == LocaleItem::kClock) {
        value = time.twentyFourHour ? "1" : "0";
      } else {
        value = time.designatorFirst ? "1" : "0";
      }
      return true;
    }
    case LocaleItem::kAmDesignator:
      return ReadText(AM_STR, value);
    case LocaleItem::kPmDesignator:
      return ReadText(PM_STR, value);
    case LocaleItem::kMonthName:
      return ReadName(kMonthNames, 12, index, value);
    case LocaleItem::kAbbreviatedMonthName:
      return ReadName(kAbbreviatedMonthNames, 12, index, value);
    case LocaleItem::kDayName:
      return ReadName(kDayNames, 7, index, value);
    case LocaleItem::kAbbreviatedDayName:
      return ReadName(kAbbreviatedDayNames, 7, index, value);
  }
  return false;
}

}  // namespace os

}  // namespace konvtal
