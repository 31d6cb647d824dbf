// The Win32 back end of locale.h: the settings of the thread's locale, as
// GetLocaleInfoA gives them.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

#include "platform/locale.h"

namespace konvtal {

namespace os {

namespace {

// One setting of the thread's locale.  The buffer holds 255 bytes and the
// final NUL, so a longer text cannot be read.
bool ReadLocaleText(LCTYPE item, std::string* value) {
  char buffer[256];
  int length = GetLocaleInfoA(GetThreadLocale(), item, buffer, sizeof buffer);
  if (length <= 0) return false;
  value->assign(buffer, static_cast<std::size_t>(length - 1));
  return true;
}

// Chinese, Japanese and Korean settings may write an era (g) into a short
// date whose calendar has none; it is dropped there, and kept only for the
// Japanese, Taiwanese and Korean era calendars.
bool DropsEraLetters() {
  WORD language = PRIMARYLANGID(LANGIDFROMLCID(GetThreadLocale()));
  if (language != LANG_CHINESE && language != LANG_JAPANESE &&
      language != LANG_KOREAN)
    return false;
  std::string calendar;
  if (!ReadLocaleText(LOCALE_ICALENDARTYPE, &calendar)) return true;
  long type = std::strtol(calendar.c_str(), nullptr, 10);
  return type != CAL_JAPAN && type != CAL_TAIWAN && type != CAL_KOREA;
}

std::string WithoutEraLetters(const std::string& pattern) {
  std::string kept;
  for (char byte : pattern)
    if (byte != 'g' && byte != 'G') kept += byte;
  return kept;
}

// The locale item for a name at `index` of `items`, counted from 1.
bool ReadIndexed(const LCTYPE* items, int count, int index,
                 std::string* value) {
  if (index < 1 || index > count) return false;
  return ReadLocaleText(items[index - 1], value);
}

const LCTYPE kMonthNames[12] = {
    LOCALE_SMONTHNAME1,  LOCALE_SMONTHNAME2,  LOCALE_SMONTHNAME3,
    LOCALE_SMONTHNAME4,  LOCALE_SMONTHNAME5,  LOCALE_SMONTHNAME6,
    LOCALE_SMONTHNAME7,  LOCALE_SMONTHNAME8,  LOCALE_SMONTHNAME9,
    LOCALE_SMONTHNAME10, LOCALE_SMONTHNAME11, LOCALE_SMONTHNAME12};
const LCTYPE kAbbreviatedMonthNames[12] = {
    LOCALE_SABBREVMONTHNAME1,  LOCALE_SABBREVMONTHNAME2,
    LOCALE_SABBREVMONTHNAME3,  LOCALE_SABBREVMONTHNAME4,
    LOCALE_SABBREVMONTHNAME5,  LOCALE_SABBREVMONTHNAME6,
    LOCALE_SABBREVMONTHNAME7,  LOCALE_SABBREVMONTHNAME8,
    LOCALE_SABBREVMONTHNAME9,  LOCALE_SABBREVMONTHNAME10,
    LOCALE_SABBREVMONTHNAME11, LOCALE_SABBREVMONTHNAME12};
// Sunday first, as the program counts; Windows numbers Monday 1, Sunday 7.
const LCTYPE kDayNames[7] = {
    LOCALE_SDAYNAME7, LOCALE_SDAYNAME1, LOCALE_SDAYNAME2, LOCALE_SDAYNAME3,
    LOCALE_SDAYNAME4, LOCALE_SDAYNAME5, LOCALE_SDAYNAME6};
const LCTYPE kAbbreviatedDayNames[7] = {
    LOCALE_SABBREVDAYNAME7, LOCALE_SABBREVDAYNAME1, LOCALE_SABBREVDAYNAME2,
    LOCALE_SABBREVDAYNAME3, LOCALE_SABBREVDAYNAME4, LOCALE_SABBREVDAYNAME5,
    LOCALE_SABBREVDAYNAME6};

}  // namespace

bool ReadLocaleItem(LocaleItem item, int index, std::string* value) {
  switch (item) {
    case kDateSeparator:
      return ReadLocaleText(LOCALE_SDATE, value);
    case kShortDatePattern:
      if (!ReadLocaleText(LOCALE_SSHORTDATE, value)) return false;
      if (DropsEraLetters()) *value = WithoutEraLetters(*value);
      return true;
    case kLongDatePattern:
      return ReadLocaleText(LOCALE_SLONGDATE, value);
    case kTimeSeparator:
      return ReadLocaleText(LOCALE_STIME, value);
    case kAmDesignator:
      return ReadLocaleText(LOCALE_S1159, value);
    case kPmDesignator:
      return ReadLocaleText(LOCALE_S2359, value);
    case kHourLeadingZero:
      return ReadLocaleText(LOCALE_ITLZERO, value);
    case kClock:
      return ReadLocaleText(LOCALE_ITIME, value);
    case kDesignatorPosition:
      return ReadLocaleText(LOCALE_ITIMEMARKPOSN, value);
    case kMonthName:
      return ReadIndexed(kMonthNames, 12, index, value);
    case kAbbreviatedMonthName:
      return ReadIndexed(kAbbreviatedMonthNames, 12, index, value);
    case kDayName:
      return ReadIndexed(kDayNames, 7, index, value);
    case kAbbreviatedDayName:
      return ReadIndexed(kAbbreviatedDayNames, 7, index, value);
  }
  return false;
}

}  // namespace os

}  // namespace konvtal
