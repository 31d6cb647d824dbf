// Date and time patterns of any bytes.  The input holds up to five parts
// split at "#####": the pattern, then the short date pattern, the long date
// pattern, the AM and the PM designator of the regional settings (each cut
// to the 255 bytes a setting may have).  On three clocks and at several
// times of day: no text is longer than 256 bytes; a pattern of bytes that
// are no element writes itself; quoted text writes itself, whether the
// quote is closed or not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backup/date_text.h"
#include "backup/regional_settings.h"
#include "fuzz_support.h"

namespace konvtal {

namespace {

const std::size_t kLongestSetting = 255;

std::vector<Text> Parts(std::string_view input) {
  std::vector<Text> parts;
  for (;;) {
    std::string_view part, rest;
    SplitInput(input, part, rest);
    parts.emplace_back(part);
    if (part.size() == input.size()) break;  // no "#####" left
    input = rest;
  }
  return parts;
}

Text Setting(const std::vector<Text>& parts, std::size_t at,
             const Text& otherwise) {
  if (at >= parts.size()) return otherwise;
  return parts[at].substr(0, kLongestSetting);
}

// The bytes of `pattern` that stand for no element and quote nothing.
Text WithoutElements(const Text& pattern) {
  Text plain;
  for (char c : pattern) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && c != '\'' && c != '"' && c != '/' && c != ':') plain += c;
  }
  return plain;
}

Text Without(const Text& text, char byte) {
  Text rest;
  for (char c : text)
    if (c != byte) rest += c;
  return rest;
}

Text Cut(const Text& text) { return text.substr(0, kLongestDateText); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<Text> parts = Parts(InputText(data, size));
  const Text& pattern = parts[0];
  RegionalSettings settings = DefaultRegionalSettings();
  settings.shortDatePattern = Setting(parts, 1, settings.shortDatePattern);
  settings.longDatePattern = Setting(parts, 2, settings.longDatePattern);
  settings.amDesignator = Setting(parts, 3, settings.amDesignator);
  settings.pmDesignator = Setting(parts, 4, settings.pmDesignator);

  static const os::LocalDateTime kTimes[] = {
      {2004, 3, 5, 0, 0, 0},       {2004, 3, 5, 9, 7, 3},
      {1999, 12, 31, 12, 30, 0},   {2024, 2, 29, 23, 59, 59},
  };
  static const struct Clock {
    bool twentyFourHour, leadingZero, designatorFirst;
  } kClocks[] = {{false, false, false}, {false, true, true}, {true, true, false}};

  Text plain = WithoutElements(pattern);
  Text quoted = Without(pattern, '\'');
  Text doubleQuoted = Without(pattern, '"');
  for (const Clock& clock : kClocks) {
    settings.twentyFourHourClock = clock.twentyFourHour;
    settings.hourLeadingZero = clock.leadingZero;
    settings.designatorFirst = clock.designatorFirst;
    ComposeTimePatterns(settings);
    for (const os::LocalDateTime& when : kTimes) {
      Require(PatternText(settings, pattern, when).size() <= kLongestDateText,
              "a pattern's text is at most 256 bytes");
      Require(PatternText(settings, plain, when) == Cut(plain),
              "bytes that are no element write themselves");
      Require(PatternText(settings, "'" + quoted + "'", when) == Cut(quoted),
              "quoted text writes itself");
      Require(PatternText(settings, "\"" + doubleQuoted, when) ==
                  Cut(doubleQuoted),
              "an unclosed quote runs to the end of the pattern");
    }
    Require(DateText(settings, 2004, 3, 5).size() <= kLongestDateText,
            "a date text is at most 256 bytes");
    RegionalSettings own = settings;
    own.shortDatePattern = pattern.substr(0, kLongestSetting);
    Require(DateText(own, 1999, 12, 31).size() <= kLongestDateText,
            "a date text of the pattern is at most 256 bytes");
    TimeText(settings, 0, 30, 0);
    TimeText(settings, 13, 5, 9);
  }
  return 0;
}

}  // namespace konvtal
