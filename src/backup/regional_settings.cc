#include "backup/regional_settings.h"

#include <cstddef>
#include <string>

#include "platform/os.h"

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

bool ReadItem(os::LocaleItem item, int index, Text* value) {
  std::string read;
  if (!os::ReadLocaleItem(item, index, &read)) return false;
  if (read.size() > kLongestSetting) return false;
  *value = read;
  return true;
}

// `setting` holds its default and keeps it when the item cannot be read.
void ReadText(os::LocaleItem item, int index, Text& setting) {
  Text value;
  if (ReadItem(item, index, &value)) setting = value;
}

// A value longer than one byte does not fit.
void ReadOneCharacter(os::LocaleItem item, Text& setting) {
  Text value;
  if (ReadItem(item, 0, &value) && value.size() <= 1) setting = value;
}

// Month and day names keep their defaults also when the locale's is empty.
void ReadName(os::LocaleItem item, int index, Text& setting) {
  Text value;
  if (ReadItem(item, index, &value) && !value.empty()) setting = value;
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

void ReadFlag(os::LocaleItem item, bool& setting) {
  Text value;
  if (ReadItem(item, 0, &value)) setting = NonZeroDecimal(value);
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

RegionalSettings ReadRegionalSettings() {
  RegionalSettings settings = DefaultRegionalSettings();
  ReadOneCharacter(os::kDateSeparator, settings.dateSeparator);
  ReadText(os::kShortDatePattern, 0, settings.shortDatePattern);
  ReadText(os::kLongDatePattern, 0, settings.longDatePattern);
  ReadOneCharacter(os::kTimeSeparator, settings.timeSeparator);
  ReadText(os::kAmDesignator, 0, settings.amDesignator);
  ReadText(os::kPmDesignator, 0, settings.pmDesignator);
  ReadFlag(os::kHourLeadingZero, settings.hourLeadingZero);
  ReadFlag(os::kClock, settings.twentyFourHourClock);
  // Where the designator stands means nothing on the 24-hour clock.
  if (!settings.twentyFourHourClock)
    ReadFlag(os::kDesignatorPosition, settings.designatorFirst);
  for (int i = 0; i < 12; ++i) {
    ReadName(os::kMonthName, i + 1, settings.monthNames[i]);
    ReadName(os::kAbbreviatedMonthName, i + 1,
             settings.abbreviatedMonthNames[i]);
  }
  for (int i = 0; i < 7; ++i) {
    ReadName(os::kDayName, i + 1, settings.dayNames[i]);
    ReadName(os::kAbbreviatedDayName, i + 1, settings.abbreviatedDayNames[i]);
  }
  ComposeTimePatterns(settings);
  return settings;
}
