// The Win32 back end of locale.h: the settings of the thread's locale, as
// GetLocaleInfoA gives them.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <cstdlib>

#include "platform/locale.h"

namespace konvtal {

namespace os {

namespace {

// One setting of the thread's locale.  The buffer holds 255 bytes and the
// final NUL, so a longer text cannot be read.
bool ReadLocaleText(LCTYPE item, std::string& value) {
  char buffer[256];
  int length = GetLocaleInfoA(GetThreadLocale(), item, buffer, sizeof buffer);
  if (length <= 0) return false;
  value.assign(buffer, static_cast<std::size_t>(length - 1));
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
  if (!ReadLocaleText(LOCALE_ICALENDARTYPE, calendar)) return true;
  long type = std::strtol(calendar.c_str(), nullptr, 10);
  return type != CAL_JAPAN && type != CAL_TAIWAN && type != CAL_KOREA;
}

std::string WithoutEraLetters(const std::string& pattern) {
  std::string kept;
  for (char byte : pattern)
    if (byte != 'g' && byte != 'G') kept += byte;
  return kept;
}

// The locale types that hold each item: one, or one per name, in the order
// of the names' index.
struct ItemTypes {
  LocaleItem item;
  int count;
  LCTYPE types[12];
};

// One row per item, in the order of LocaleItem.  Windows numbers the days
// from Monday, the program from Sunday.
constexpr ItemTypes kItemTypes[] = {
    {LocaleItem::kDateSeparator, 1, {LOCALE_SDATE}},
    {LocaleItem::kShortDatePattern, 1, {LOCALE_SSHORTDATE}},
    {LocaleItem::kLongDatePattern, 1, {LOCALE_SLONGDATE}},
    {LocaleItem::kTimeSeparator, 1, {LOCALE_STIME}},
    {LocaleItem::kAmDesignator, 1, {LOCALE_S1159}},
    {LocaleItem::kPmDesignator, 1, {LOCALE_S2359}},
    {LocaleItem::kHourLeadingZero, 1, {LOCALE_ITLZERO}},
    {LocaleItem::kClock, 1, {LOCALE_ITIME}},
    {LocaleItem::kDesignatorPosition, 1, {LOCALE_ITIMEMARKPOSN}},
    {LocaleItem::kMonthName, 12,
     {LOCALE_SMONTHNAME1, LOCALE_SMONTHNAME2, LOCALE_SMONTHNAME3,
      LOCALE_SMONTHNAME4, LOCALE_SMONTHNAME5, LOCALE_SMONTHNAME6,
      LOCALE_SMONTHNAME7, LOCALE_SMONTHNAME8, LOCALE_SMONTHNAME9,
      LOCALE_SMONTHNAME10, LOCALE_SMONTHNAME11, LOCALE_SMONTHNAME12}},
    {LocaleItem::kAbbreviatedMonthName, 12,
     {LOCALE_SABBREVMONTHNAME1, LOCALE_SABBREVMONTHNAME2,
      LOCALE_SABBREVMONTHNAME3, LOCALE_SABBREVMONTHNAME4,
      LOCALE_SABBREVMONTHNAME5, LOCALE_SABBREVMONTHNAME6,
      LOCALE_SABBREVMONTHNAME7, LOCALE_SABBREVMONTHNAME8,
      LOCALE_SABBREVMONTHNAME9, LOCALE_SABBREVMONTHNAME10,
      LOCALE_SABBREVMONTHNAME11, LOCALE_SABBREVMONTHNAME12}},
    {LocaleItem::kDayName, 7,
     {LOCALE_SDAYNAME7, LOCALE_SDAYNAME1, LOCALE_SDAYNAME2, LOCALE_SDAYNAME3,
      LOCALE_SDAYNAME4, LOCALE_SDAYNAME5, LOCALE_SDAYNAME6}},
    {LocaleItem::kAbbreviatedDayName, 7,
     {LOCALE_SABBREVDAYNAME7, LOCALE_SABBREVDAYNAME1, LOCALE_SABBREVDAYNAME2,
      LOCALE_SABBREVDAYNAME3, LOCALE_SABBREVDAYNAME4, LOCALE_SABBREVDAYNAME5,
      LOCALE_SABBREVDAYNAME6}},
};

constexpr bool OneRowPerItemInOrder() {
  if (sizeof kItemTypes / sizeof kItemTypes[0] !=
      static_cast<std::size_t>(kLocaleItemCount))
    return false;
  for (int i = 0; i < kLocaleItemCount; ++i)
    if (static_cast<int>(kItemTypes[i].item) != i) return false;
  return true;
}
static_assert(OneRowPerItemInOrder(),
              "one row of locale types per locale item, in their order");

}  // namespace

bool ReadLocaleItem(LocaleItem item, int index, std::string& value) {
  const ItemTypes& row = kItemTypes[static_cast<std::size_t>(item)];
  if (row.count == 1) index = 1;
  if (index < 1 || index > row.count) return false;
  if (!ReadLocaleText(row.types[index - 1], value)) return false;
  if (item == LocaleItem::kShortDatePattern && DropsEraLetters())
    value = WithoutEraLetters(value);
  return true;
}

}  // namespace os

}  // namespace konvtal
