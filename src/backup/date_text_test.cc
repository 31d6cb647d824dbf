#include "backup/date_text.h"

#include <gtest/gtest.h>

#include <ctime>

#include "backup/regional_settings.h"
#include "platform/c_locale_format.h"

namespace konvtal {

namespace {

// Day-month-year settings: 24-hour clock, hour with a leading zero.
RegionalSettings DanishStyle() {
  RegionalSettings settings = DefaultRegionalSettings();
  settings.dateSeparator = "-";
  settings.shortDatePattern = "dd-MM-yyyy";
  settings.twentyFourHourClock = true;
  settings.hourLeadingZero = true;
  ComposeTimePatterns(settings);
  return settings;
}

// Friday 5 March 2004, 09:07:03.
const os::LocalDateTime kMorning = {2004, 3, 5, 9, 7, 3};
// Friday 5 March 2004, 13:05:09.
const os::LocalDateTime kAfternoon = {2004, 3, 5, 13, 5, 9};

TEST(DateText, WorkedExamples) {
  EXPECT_EQ(DateText(DefaultRegionalSettings(), 2004, 3, 5), "3/5/04");
  EXPECT_EQ(TimeText(DefaultRegionalSettings(), 9, 7, 3), "9:07:03 am");
  EXPECT_EQ(DateText(DanishStyle(), 2004, 3, 5), "05-03-2004");
  EXPECT_EQ(TimeText(DanishStyle(), 9, 7, 3), "09:07:03");
}

TEST(DefaultRegionalSettings, ComposeTheTimePatterns) {
  RegionalSettings settings = DefaultRegionalSettings();
  EXPECT_EQ(settings.longTimePattern, "h:mm:ss AMPM");
  EXPECT_EQ(settings.shortTimePattern, "h:mm AMPM");
  settings.designatorFirst = true;
  settings.hourLeadingZero = true;
  ComposeTimePatterns(settings);
  EXPECT_EQ(settings.longTimePattern, "AMPM hh:mm:ss");
  EXPECT_EQ(settings.shortTimePattern, "AMPM hh:mm");
  EXPECT_EQ(DanishStyle().longTimePattern, "hh:mm:ss");
  EXPECT_EQ(DanishStyle().shortTimePattern, "hh:mm");
}

TEST(TimeText, TwelveHourClockAtTheEdgeHours) {
  RegionalSettings settings = DefaultRegionalSettings();
  const struct Case {
    int hour, minute, second;
    const char* expected;
  } cases[] = {
      {0, 30, 0, "12:30:00 am"},  {11, 59, 59, "11:59:59 am"},
      {12, 30, 0, "12:30:00 pm"}, {13, 5, 9, "1:05:09 pm"},
      {23, 0, 0, "11:00:00 pm"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimeText(settings, c.hour, c.minute, c.second), c.expected)
        << c.hour;

  settings.hourLeadingZero = true;
  settings.designatorFirst = true;
  settings.amDesignator = "a.m.";
  settings.pmDesignator = "";
  settings.timeSeparator = ".";
  EXPECT_EQ(TimeText(settings, 0, 30, 0), "a.m. 12.30.00");
  EXPECT_EQ(TimeText(settings, 13, 5, 9), " 01.05.09");  // empty designator

  // The 24-hour clock shows no designator wherever it would stand.
  EXPECT_EQ(TimeText(DanishStyle(), 0, 0, 0), "00:00:00");
  EXPECT_EQ(TimeText(DanishStyle(), 23, 59, 59), "23:59:59");
}

TEST(PatternText, Elements) {
  RegionalSettings settings = DefaultRegionalSettings();
  settings.dateSeparator = "-";
  settings.timeSeparator = ".";
  settings.shortDatePattern = "d/m";
  settings.longDatePattern = "dddd d. mmmm yyyy";
  settings.amDesignator = "AM";
  settings.pmDesignator = "PM";
  ComposeTimePatterns(settings);
  const struct Case {
    const char* pattern;
    os::LocalDateTime when;
    const char* expected;
  } cases[] = {
      // Days, months and years by the length of the run, in either case.
      {"d dd ddd dddd", kMorning, "5 05 Fri Friday"},
      {"D DD DDD DDDD", kMorning, "5 05 Fri Friday"},
      {"m mm mmm mmmm mmmmmm", kMorning, "3 03 Mar March March"},
      {"y yy yyy yyyy yyyyy", {2009, 1, 1, 0, 0, 0}, "09 09 2009 2009 2009"},
      {"yyyy", {987, 1, 1, 0, 0, 0}, "0987"},
      {"Dd", kMorning, "55"},                    // two runs of length 1
      {"dddd/MM", {2004, 2, 29, 0, 0, 0}, "Sunday-02"},
      // m and mm mean minutes when the nearest letter before is an h.
      {"h:m", kMorning, "9.7"},
      {"hh:mm", kMorning, "09.07"},
      {"h 'x' mm", kMorning, "9 x 07"},          // quoted text not counted
      {"h d mm", kMorning, "9 5 03"},
      {"hxmm", kMorning, "9x03"},                // any letter counts
      {"h:mmm", kMorning, "9.Mar"},              // names stay names
      {"n nn s ss sss", kMorning, "7 07 3 03 03"},
      {"hhh", kMorning, "09"},
      // The 12-hour clock when a designator comes later before the next h,
      // or has come before.
      {"h ampm", kAfternoon, "1 PM"},
      {"h h ampm", kAfternoon, "13 1 PM"},
      {"AMPM h h", kAfternoon, "PM 1 1"},
      {"h a/p", {2004, 3, 5, 0, 5, 0}, "12 a"},
      {"h A/p", kAfternoon, "1 p"},
      {"hh am/pm", kMorning, "09 am"},
      {"hh Am/Pm", kAfternoon, "01 Pm"},
      {"h am/pm", {2004, 3, 5, 12, 0, 0}, "12 pm"},
      {"h", {2004, 3, 5, 0, 0, 0}, "0"},
      // a runs: day names for three and four, the letters otherwise.
      {"a aa aaa aaaa aaaaa", kMorning, "a aa Fri Friday aaaaa"},
      // Separators, one per byte.
      {"d//m::s", kMorning, "5--3..3"},
      // Quoted text, either quote, unclosed to the end.
      {"'d/m' \"h's\" yy", kMorning, "d/m h's 04"},
      {"yy 'dd \"x", kMorning, "04 dd \"x"},
      {"''d", kMorning, "5"},
      {"d-x,p!", kMorning, "5-x,p!"},
      // Expansions: one level deep only.
      {"ddddd", kMorning, "5-3"},
      {"dddddd", kMorning, "Friday 5. March 2004"},
      {"t|tt", kMorning, "9.07 AM|9.07.03 AM"},
      {"c", kMorning, "5-3 9.07.03 AM"},
      {"c", {2004, 3, 5, 0, 0, 0}, "5-3"},
      {"cc", kAfternoon, "5-3 1.05.09 PM"},
      // The era: nothing; the year within it: the year.
      {"g gg e ee", kMorning, "  2004 2004"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PatternText(settings, c.pattern, c.when), c.expected)
        << c.pattern;
}

TEST(PatternText, ExpandsOneLevelDeep) {
  RegionalSettings settings = DefaultRegionalSettings();
  settings.shortDatePattern = "d(ddddd)";
  settings.longDatePattern = "yyyy<dddddd c t tt ddddd>";
  settings.longTimePattern = "h{tt c}";
  settings.shortTimePattern = "n[t]";
  EXPECT_EQ(DateText(settings, 2004, 3, 5), "5(5())");
  EXPECT_EQ(PatternText(settings, "dddddd", kMorning), "2004<    >");
  EXPECT_EQ(PatternText(settings, "c", kMorning), "5() 9{ }");
  EXPECT_EQ(PatternText(settings, "t tt", kMorning), "7[] 9{ }");
}

TEST(PatternText, CutsTo256Bytes) {
  RegionalSettings settings = DefaultRegionalSettings();
  settings.monthNames[2] = Text(200, 'M');
  settings.shortDatePattern = "mmmm/mmmm";
  Text text = DateText(settings, 2004, 3, 5);
  EXPECT_EQ(text, Text(200, 'M') + "/" + Text(55, 'M'));
  EXPECT_EQ(PatternText(settings, Text(256, '-') + "x", kMorning),
            Text(256, '-'));
  EXPECT_EQ(PatternText(settings, Text(255, '-') + "d", kMorning),
            Text(255, '-') + "5");
}

// The translated pattern writes a date as the C library does (C locale
// names, which are the program's defaults), literal bytes included.
TEST(DatePatternFromCFormat, WritesWhatStrftimeWrites) {
  const char* formats[] = {
      "%d-%m-%Y", "%m/%d/%Y", "%d.%m.%Y", "%D", "%F", "%a %d %b %Y",
      "%A, %B %d, %Y", "%d de %B de %Y", "'%y' \"%m\"", "%d:%m/%y %%",
      "day %d, month %m", "%d%a%A%b%B", "Y%YM%mD%d", "ampm a/p am/pm %d",
  };
  const int dates[][3] = {{2004, 3, 5}, {1999, 12, 31}, {2010, 1, 10}};
  for (const char* format : formats) {
    std::string pattern;
    char separator = 0;
    ASSERT_TRUE(DatePatternFromCFormat(format, pattern, separator))
        << format;
    RegionalSettings settings = DefaultRegionalSettings();
    settings.shortDatePattern = pattern;
    if (separator != 0) settings.dateSeparator = std::string(1, separator);
    for (const auto& date : dates) {
      std::tm when = {};
      when.tm_year = date[0] - 1900;
      when.tm_mon = date[1] - 1;
      when.tm_mday = date[2];
      std::mktime(&when);  // sets the weekday
      char expected[256];
      std::size_t length = std::strftime(expected, sizeof expected, format,
                                         &when);
      EXPECT_EQ(DateText(settings, date[0], date[1], date[2]),
                std::string(expected, length))
          << format << " as " << pattern;
    }
  }
}

}  // namespace

}  // namespace konvtal
