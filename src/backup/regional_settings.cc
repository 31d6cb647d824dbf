#include "backup/regional_settings.h"

#include <cstddef>
#include <string>

#include "platform/locale.h"

namespace konvtal {

namespace {

const char* const kMonthNames[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
const char* const kAbbreviatedMonthNames[12] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDayNames[7] = {"Sunday",   "Monday", "Tuesday",
                                  "Wednesday", "Thursday", "Friday",
                                  "Saturday"};
const char* const kAbbreviatedDayNames[7] = {"Sun", "Mon", "Tue", "Wed",
                                             "Thu", "Fri", "Sat"};

// A setting longer than this does not fit and counts as unreadable.
const std::size_t kLongestSetting = 255;

bool Usable(const LocaleReading& reading) {
  return reading.read && reading.value.size() <= kLongestSetting;
}

// `setting` holds its default and keeps it when the item is not usable.
void TakeText(const LocaleReading& reading, Text& setting) {
  if (Usable(reading)) setting = reading.value;
}

// A value longer than one byte does not fit.
void TakeOneCharacter(const LocaleReading& reading, Text& setting) {
  if (Usable(reading) && reading.value.size() <= 1) setting = reading.value;
}

// Month and day names keep their defaults also when the locale's is empty.
void TakeName(const LocaleReading& reading, Text& setting) {
  if (Usable(reading) && !reading.value.empty()) setting = reading.value;
}

// True for a decimal number other than 0; a text that is no decimal number
// counts as 0.
bool NonZeroDecimal(const Text& text) {
  std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  if (start == text.size()) return false;
  bool nonZero = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (text[i] != '0') nonZero = true;
  }
  return nonZero;
}

void TakeFlag(const LocaleReading& reading, bool& setting) {
  if (Usable(reading)) setting = NonZeroDecimal(reading.value);
}

LocaleReading Read(os::LocaleItem item, int index = 0) {
  LocaleReading reading;
  reading.read = os::ReadLocaleItem(item, index, &reading.value);
  return reading;
}

}  // namespace

void ComposeTimePatterns(RegionalSettings& settings) {
  Text hour = settings.hourLeadingZero ? "hh" : "h";
  Text prefix, postfix;
  if (!settings.twentyFourHourClock) {
    if (settings.designatorFirst)
      prefix = "AMPM ";
    else
      postfix = " AMPM";
  }
  settings.longTimePattern = prefix + hour + ":mm:ss" + postfix;
  settings.shortTimePattern = prefix + hour + ":mm" + postfix;
}

RegionalSettings DefaultRegionalSettings() {
  RegionalSettings settings;
  settings.dateSeparator = "/";
  settings.shortDatePattern = "m/d/yy";
  settings.longDatePattern = "mmmm d, yyyy";
  settings.timeSeparator = ":";
  settings.amDesignator = "am";
  settings.pmDesignator = "pm";
  settings.hourLeadingZero = false;
  settings.twentyFourHourClock = false;
  settings.designatorFirst = false;
  for (int i = 0; i < 12; ++i) {
    settings.monthNames[i] = kMonthNames[i];
    settings.abbreviatedMonthNames[i] = kAbbreviatedMonthNames[i];
  }
  for (int i = 0; i < 7; ++i) {
    settings.dayNames[i] = kDayNames[i];
    settings.abbreviatedDayNames[i] = kAbbreviatedDayNames[i];
  }
  ComposeTimePatterns(settings);
  return settings;
}

RegionalSettings SettingsFromReadings(const LocaleReadings& readings) {
  RegionalSettings settings = DefaultRegionalSettings();
  TakeOneCharacter(readings.dateSeparator, settings.dateSeparator);
  TakeText(readings.shortDatePattern, settings.shortDatePattern);
  TakeText(readings.longDatePattern, settings.longDatePattern);
  TakeOneCharacter(readings.timeSeparator, settings.timeSeparator);
  TakeText(readings.amDesignator, settings.amDesignator);
  TakeText(readings.pmDesignator, settings.pmDesignator);
  TakeFlag(readings.hourLeadingZero, settings.hourLeadingZero);
  TakeFlag(readings.clock, settings.twentyFourHourClock);
  // Where the designator stands means nothing on the 24-hour clock.
  if (!settings.twentyFourHourClock)
    TakeFlag(readings.designatorPosition, settings.designatorFirst);
  for (int i = 0; i < 12; ++i) {
    TakeName(readings.monthNames[i], settings.monthNames[i]);
    TakeName(readings.abbreviatedMonthNames[i],
             settings.abbreviatedMonthNames[i]);
  }
  for (int i = 0; i < 7; ++i) {
    TakeName(readings.dayNames[i], settings.dayNames[i]);
    TakeName(readings.abbreviatedDayNames[i], settings.abbreviatedDayNames[i]);
  }
  ComposeTimePatterns(settings);
  return settings;
}

RegionalSettings ReadRegionalSettings() {
  LocaleReadings readings;
  readings.dateSeparator = Read(os::kDateSeparator);
  readings.shortDatePattern = Read(os::kShortDatePattern);
  readings.longDatePattern = Read(os::kLongDatePattern);
  readings.timeSeparator = Read(os::kTimeSeparator);
  readings.amDesignator = Read(os::kAmDesignator);
  readings.pmDesignator = Read(os::kPmDesignator);
  readings.hourLeadingZero = Read(os::kHourLeadingZero);
  readings.clock = Read(os::kClock);
  readings.designatorPosition = Read(os::kDesignatorPosition);
  for (int i = 0; i < 12; ++i) {
    readings.monthNames[i] = Read(os::kMonthName, i + 1);
    readings.abbreviatedMonthNames[i] = Read(os::kAbbreviatedMonthName, i + 1);
  }
  for (int i = 0; i < 7; ++i) {
    readings.dayNames[i] = Read(os::kDayName, i + 1);
    readings.abbreviatedDayNames[i] = Read(os::kAbbreviatedDayName, i + 1);
  }
  return SettingsFromReadings(readings);
}

}  // namespace konvtal
