#include "backup/regional_settings.h"

#include <cstddef>
#include <string>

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

// How the reading of an item becomes its setting.  An item that was not read
// or is longer than kLongestSetting keeps its default under every rule.
enum class Rule {
  kText,     // the text as it is, also an empty one
  kOneByte,  // a text of one byte at most; a longer one does not fit
  kName,     // a month or day name; an empty one keeps the default
  kFlag,     // decimal text: true for a number other than 0; a text that is
             // no decimal number counts as 0
};

// The setting of one locale item: where it lies in RegionalSettings (a text,
// a flag, or `count` names), its default as the system would give it, and
// its rule.
struct SettingRow {
  os::LocaleItem item;
  Rule rule;
  int count;  // 1, or the number of names
  Text RegionalSettings::*text;
  bool RegionalSettings::*flag;
  Text (RegionalSettings::*monthNames)[12];
  Text (RegionalSettings::*dayNames)[7];
  const char* defaultText;         // a text or a flag
  const char* const* defaultNames;  // `count` names
};

constexpr SettingRow TextRow(os::LocaleItem item, Rule rule,
                             Text RegionalSettings::*text,
                             const char* defaultText) {
  return SettingRow{item,    rule,    1,           text, nullptr,
                    nullptr, nullptr, defaultText, nullptr};
}

constexpr SettingRow FlagRow(os::LocaleItem item,
                             bool RegionalSettings::*flag,
                             const char* defaultText) {
  return SettingRow{item,    Rule::kFlag, 1,           nullptr, flag,
                    nullptr, nullptr,     defaultText, nullptr};
}

constexpr SettingRow MonthNamesRow(os::LocaleItem item,
                                   Text (RegionalSettings::*names)[12],
                                   const char* const* defaultNames) {
  return SettingRow{item,  Rule::kName, 12,      nullptr,     nullptr,
                    names, nullptr,     nullptr, defaultNames};
}

constexpr SettingRow DayNamesRow(os::LocaleItem item,
                                 Text (RegionalSettings::*names)[7],
                                 const char* const* defaultNames) {
  return SettingRow{item,    Rule::kName, 7,       nullptr,     nullptr,
                    nullptr, names,       nullptr, defaultNames};
}

// Every regional setting, one row per locale item in the order of
// os::LocaleItem: the clock comes before the designator position, which
// depends on it.
constexpr SettingRow kSettingRows[] = {
    TextRow(os::LocaleItem::kDateSeparator, Rule::kOneByte,
            &RegionalSettings::dateSeparator, "/"),
    TextRow(os::LocaleItem::kShortDatePattern, Rule::kText,
            &RegionalSettings::shortDatePattern, "m/d/yy"),
    TextRow(os::LocaleItem::kLongDatePattern, Rule::kText,
            &RegionalSettings::longDatePattern, "mmmm d, yyyy"),
    TextRow(os::LocaleItem::kTimeSeparator, Rule::kOneByte,
            &RegionalSettings::timeSeparator, ":"),
    TextRow(os::LocaleItem::kAmDesignator, Rule::kText,
            &RegionalSettings::amDesignator, "am"),
    TextRow(os::LocaleItem::kPmDesignator, Rule::kText,
            &RegionalSettings::pmDesignator, "pm"),
    FlagRow(os::LocaleItem::kHourLeadingZero,
            &RegionalSettings::hourLeadingZero, "0"),
    FlagRow(os::LocaleItem::kClock, &RegionalSettings::twentyFourHourClock,
            "0"),
    FlagRow(os::LocaleItem::kDesignatorPosition,
            &RegionalSettings::designatorFirst, "0"),
    MonthNamesRow(os::LocaleItem::kMonthName, &RegionalSettings::monthNames,
                  kMonthNames),
    MonthNamesRow(os::LocaleItem::kAbbreviatedMonthName,
                  &RegionalSettings::abbreviatedMonthNames,
                  kAbbreviatedMonthNames),
    DayNamesRow(os::LocaleItem::kDayName, &RegionalSettings::dayNames,
                kDayNames),
    DayNamesRow(os::LocaleItem::kAbbreviatedDayName,
                &RegionalSettings::abbreviatedDayNames, kAbbreviatedDayNames),
};

constexpr bool OneRowPerItemInOrder() {
  if (sizeof kSettingRows / sizeof kSettingRows[0] !=
      static_cast<std::size_t>(os::kLocaleItemCount))
    return false;
  for (int i = 0; i < os::kLocaleItemCount; ++i)
    if (static_cast<int>(kSettingRows[i].item) != i) return false;
  return true;
}
static_assert(OneRowPerItemInOrder(),
              "one setting row per locale item, in the order of the items");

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

// True when `row`'s rule takes `reading` in place of the default.
bool Takes(const SettingRow& row, const LocaleReading& reading) {
  if (!reading.read || reading.value.size() > kLongestSetting) return false;
  switch (row.rule) {
    case Rule::kText:
    case Rule::kFlag:
      return true;
    case Rule::kOneByte:
      return reading.value.size() <= 1;
    case Rule::kName:
      return !reading.value.empty();
  }
  return false;
}

// Sets the setting of `row` (the name at `index`, counted from 1) from the
// text `value`, as the system would give it.
void Set(const SettingRow& row, int index, const Text& value,
         RegionalSettings& settings) {
  if (row.text) settings.*row.text = value;
  if (row.flag) settings.*row.flag = NonZeroDecimal(value);
  if (row.monthNames) (settings.*row.monthNames)[index - 1] = value;
  if (row.dayNames) (settings.*row.dayNames)[index - 1] = value;
}

Text DefaultOf(const SettingRow& row, int index) {
  return row.defaultNames ? row.defaultNames[index - 1] : row.defaultText;
}

std::size_t Row(os::LocaleItem item) { return static_cast<std::size_t>(item); }

}  // namespace

LocaleReading& LocaleReadings::At(os::LocaleItem item, int index) {
  return readings[Row(item)][index - 1];
}

const LocaleReading& LocaleReadings::At(os::LocaleItem item,
                                        int index) const {
  return readings[Row(item)][index - 1];
}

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
  RegionalSettings settings = {};
  for (const SettingRow& row : kSettingRows)
    for (int index = 1; index <= row.count; ++index)
      Set(row, index, DefaultOf(row, index), settings);
  ComposeTimePatterns(settings);
  return settings;
}

RegionalSettings SettingsFromReadings(const LocaleReadings& readings) {
  RegionalSettings settings = DefaultRegionalSettings();
  for (const SettingRow& row : kSettingRows) {
    // Where the designator stands means nothing on the 24-hour clock.
    if (row.item == os::LocaleItem::kDesignatorPosition &&
        settings.twentyFourHourClock)
      continue;
    for (int index = 1; index <= row.count; ++index) {
      const LocaleReading& reading = readings.At(row.item, index);
      if (Takes(row, reading)) Set(row, index, reading.value, settings);
    }
  }
  ComposeTimePatterns(settings);
  return settings;
}

RegionalSettings ReadRegionalSettings() {
  LocaleReadings readings;
  for (const SettingRow& row : kSettingRows) {
    for (int index = 1; index <= row.count; ++index) {
      LocaleReading& reading = readings.At(row.item, index);
      reading.read = os::ReadLocaleItem(row.item, index, reading.value);
    }
  }
  return SettingsFromReadings(readings);
}

}  // namespace konvtal
