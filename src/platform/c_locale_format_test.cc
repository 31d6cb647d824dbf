#include "platform/c_locale_format.h"

#include <gtest/gtest.h>

namespace konvtal {

namespace {

TEST(DatePatternFromCFormat, TranslatesConversionsAndTakesTheSeparator) {
  const struct Case {
    const char* format;
    const char* pattern;
    char separator;
  } cases[] = {
      {"%d-%m-%Y", "dd-mm-yyyy", '-'},           // da_DK
      {"%m/%d/%Y", "mm/dd/yyyy", '/'},           // en_US
      {"%d.%m.%Y", "dd.mm.yyyy", '.'},           // de_DE
      {"%d/%m/%y", "dd/mm/yy", '/'},             // en_GB
      {"%Y-%m-%d", "yyyy-mm-dd", '-'},           // sv_SE
      {"%e.%m.%Y", "d.mm.yyyy", '.'},            // bg_BG
      {"%Y. %m. %d.", "yyyy. mm. dd.", '.'},     // hu_HU
      {"%D", "mm/dd/yy", '/'},
      {"%F", "yyyy-mm-dd", '-'},
      {"%a %b %h %B %A", "ddd mmm mmm mmmm dddd", ' '},
      {"%-d.%-m.%Y", "d.m.yyyy", '.'},
      {"%Od/%Om/%Oy", "dd/mm/yy", '/'},
      {"%Y%m%d", "yyyymmdd", 0},
      {"%d", "dd", 0},
      {"", "", 0},
      {"[%d]", "[dd]", 0},
      {"100%%", "100%", 0},
      // Literal bytes the pattern would read as elements are quoted.
      {"%d de %B de %Y", "dd 'd''e' mmmm 'd''e' yyyy", ' '},
      {"%Y'%m\"%d", "yyyy\"'\"mm'\"'dd", '\''},
      {"%dT%m", "dd'T'mm", 'T'},
      {"%d:%m/%Y", "dd':'mm'/'yyyy", ':'},
      // Multi-byte characters between fields are no separator.
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5",
       "yyyy\xE5\xB9\xB4mm\xE6\x9C\x88" "dd\xE6\x97\xA5", 0},
      // Fields of one letter side by side stay apart.
      {"%d%a", "dd''ddd", 0},
      {"%y%Y", "yy''yyyy", 0},
  };
  for (const Case& c : cases) {
    std::string pattern = "unchanged";
    char separator = 'x';
    EXPECT_TRUE(DatePatternFromCFormat(c.format, pattern, separator))
        << c.format;
    EXPECT_EQ(pattern, c.pattern) << c.format;
    EXPECT_EQ(separator, c.separator) << c.format;
  }
}

TEST(DatePatternFromCFormat, RefusesConversionsWithoutCounterpart) {
  const char* formats[] = {"%x", "%d.%m.%C", "%Ey", "%^b", "%d%", "%10d"};
  for (const char* format : formats) {
    std::string pattern;
    char separator = 0;
    EXPECT_FALSE(DatePatternFromCFormat(format, pattern, separator))
        << format;
  }
}

TEST(TimeSettingsFromCFormat, ReadsClockZeroDesignatorAndSeparator) {
  const struct Case {
    const char* format;
    bool twentyFourHour, hourLeadingZero, designatorFirst;
    char separator;
  } cases[] = {
      {"%T", true, true, false, ':'},                 // da_DK, de_DE
      {"%r", false, true, false, ':'},                // en_US
      {"%I:%M:%S %p", false, true, false, ':'},
      {"%H:%M:%S", true, true, false, ':'},
      {"%R", true, true, false, ':'},
      {"%k.%M", true, false, false, '.'},
      {"%l:%M %p", false, false, false, ':'},
      {"%p %I:%M:%S", false, true, true, ':'},
      {"%P %l.%M", false, false, true, '.'},
      {"%-H:%M", true, false, false, ':'},
      {"%Hh%M", true, true, false, 'h'},
      {"%H%M%S", true, true, false, 0},
      {"%H", true, true, false, 0},
      {"%Z %H:%M", true, true, false, ':'},           // others are skipped
      {"%H\xEC\x8B\x9C %M", true, true, false, 0},  // multi-byte character
  };
  for (const Case& c : cases) {
    CTimeSettings time = {!c.twentyFourHour, !c.hourLeadingZero,
                          !c.designatorFirst, 'x'};
    ASSERT_TRUE(TimeSettingsFromCFormat(c.format, time)) << c.format;
    EXPECT_EQ(time.twentyFourHour, c.twentyFourHour) << c.format;
    EXPECT_EQ(time.hourLeadingZero, c.hourLeadingZero) << c.format;
    EXPECT_EQ(time.designatorFirst, c.designatorFirst) << c.format;
    EXPECT_EQ(time.separator, c.separator) << c.format;
  }
  CTimeSettings time = {false, false, false, 0};
  EXPECT_FALSE(TimeSettingsFromCFormat("%M:%S", time));
  EXPECT_FALSE(TimeSettingsFromCFormat("", time));
  EXPECT_FALSE(TimeSettingsFromCFormat("%p %%H", time));
}

}  // namespace

}  // namespace konvtal
