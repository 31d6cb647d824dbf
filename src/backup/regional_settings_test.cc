#include "backup/regional_settings.h"

#include <gtest/gtest.h>

#include "platform/locale.h"

namespace konvtal {

namespace {

using Item = os::LocaleItem;

LocaleReading Readable(const Text& value) {
  LocaleReading reading;
  reading.read = true;
  reading.value = value;
  return reading;
}

TEST(SettingsFromReadings, NothingReadGivesTheDefaults) {
  RegionalSettings settings = SettingsFromReadings(LocaleReadings());
  EXPECT_EQ(settings.dateSeparator, "/");
  EXPECT_EQ(settings.shortDatePattern, "m/d/yy");
  EXPECT_EQ(settings.longDatePattern, "mmmm d, yyyy");
  EXPECT_EQ(settings.timeSeparator, ":");
  EXPECT_EQ(settings.amDesignator, "am");
  EXPECT_EQ(settings.pmDesignator, "pm");
  EXPECT_FALSE(settings.hourLeadingZero);
  EXPECT_FALSE(settings.twentyFourHourClock);
  EXPECT_FALSE(settings.designatorFirst);
  EXPECT_EQ(settings.monthNames[0], "January");
  EXPECT_EQ(settings.monthNames[11], "December");
  EXPECT_EQ(settings.abbreviatedMonthNames[8], "Sep");
  EXPECT_EQ(settings.dayNames[0], "Sunday");
  EXPECT_EQ(settings.dayNames[6], "Saturday");
  EXPECT_EQ(settings.abbreviatedDayNames[3], "Wed");
  EXPECT_EQ(settings.longTimePattern, "h:mm:ss AMPM");
}

TEST(SettingsFromReadings, AppliesTheRulesOfReading) {
  LocaleReadings readings;
  readings.At(Item::kDateSeparator) = Readable("--");  // does not fit: default
  readings.At(Item::kTimeSeparator) = Readable(".");
  readings.At(Item::kShortDatePattern) = Readable("");  // empty texts stay
  readings.At(Item::kAmDesignator) = Readable(Text(256, 'x'));  // too long
  readings.At(Item::kPmDesignator) = Readable(Text(255, 'x'));
  readings.At(Item::kHourLeadingZero) = Readable("01");
  readings.At(Item::kClock) = Readable("yes");  // no number: 0
  readings.At(Item::kDesignatorPosition) = Readable("2");
  readings.At(Item::kMonthName, 1) = Readable("januar");
  readings.At(Item::kMonthName, 2) = Readable("");  // empty names: default
  readings.At(Item::kDayName, 1) = Readable("s\xF8ndag");
  readings.At(Item::kAbbreviatedDayName, 7) = Readable("l\xF8r");
  RegionalSettings settings = SettingsFromReadings(readings);
  EXPECT_EQ(settings.dateSeparator, "/");
  EXPECT_EQ(settings.timeSeparator, ".");
  EXPECT_EQ(settings.shortDatePattern, "");
  EXPECT_EQ(settings.amDesignator, "am");
  EXPECT_EQ(settings.pmDesignator, Text(255, 'x'));
  EXPECT_TRUE(settings.hourLeadingZero);
  EXPECT_FALSE(settings.twentyFourHourClock);
  EXPECT_TRUE(settings.designatorFirst);
  EXPECT_EQ(settings.longTimePattern, "AMPM hh:mm:ss");
  EXPECT_EQ(settings.shortTimePattern, "AMPM hh:mm");
  EXPECT_EQ(settings.monthNames[0], "januar");
  EXPECT_EQ(settings.monthNames[1], "February");
  EXPECT_EQ(settings.dayNames[0], "s\xF8ndag");
  EXPECT_EQ(settings.abbreviatedDayNames[6], "l\xF8r");

  const struct Case {
    const char* text;
    bool nonZero;
  } numbers[] = {{"0", false}, {"1", true},  {"2", true},   {"00", false},
                 {"-1", true}, {"", false},  {" 1", false}, {"1x", false},
                 {"-", false}, {"99999999999999999999", true}};
  for (const Case& c : numbers) {
    readings.At(Item::kClock) = Readable(c.text);
    EXPECT_EQ(SettingsFromReadings(readings).twentyFourHourClock, c.nonZero)
        << '"' << c.text << '"';
  }

  // The 24-hour clock has no designator position.
  readings.At(Item::kClock) = Readable("1");
  settings = SettingsFromReadings(readings);
  EXPECT_FALSE(settings.designatorFirst);
  EXPECT_EQ(settings.longTimePattern, "hh:mm:ss");
}

}  // namespace

}  // namespace konvtal
