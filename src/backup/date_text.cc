#include "backup/date_text.h"

#include <vector>

namespace konvtal {

namespace {

// The kinds of element a pattern is read into.
enum class ElementKind {
  kLiteral,         // text written as it stands
  kDay,             // d runs
  kMonth,           // m runs
  kYear,            // y runs
  kHour,            // h runs
  kMinute,          // n runs
  kSecond,          // s runs
  kTimePattern,     // t runs
  kDateAndTime,     // c runs
  kEra,             // g runs
  kEraYear,         // e runs
  kWeekdayName,     // aaa, aaaa
  kAmPm,            // ampm: the designators of the settings
  kOwnDesignators,  // am/pm, a/p: the pattern's own letters
  kDateSeparator,   // /
  kTimeSeparator,   // :
};

struct Element {
  ElementKind kind;
  std::size_t length;  // of the run
  Text text;           // kLiteral; before noon for kOwnDesignators
  Text afterNoon;      // kOwnDesignators
  char letter;  // the last letter the element shows, lower case; 0 for none
                // (quoted text, digits, punctuation)
};

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAsciiLetter(char c) {
  char lower = LowerAscii(c);
  return lower >= 'a' && lower <= 'z';
}

// True when `word` (lower case) stands at `at`, in any letter case.
bool WordAt(const Text& pattern, std::size_t at, const char* word) {
  for (std::size_t i = 0; word[i] != 0; ++i)
    if (at + i >= pattern.size() || LowerAscii(pattern[at + i]) != word[i])
      return false;
  return true;
}

std::size_t RunLength(const Text& pattern, std::size_t at) {
  std::size_t end = at;
  while (end < pattern.size() && pattern[end] == pattern[at]) ++end;
  return end - at;
}

Element Make(ElementKind kind, std::size_t length, char letter,
             const Text& text = Text()) {
  return Element{kind, length, text, Text(), letter};
}

// am/pm or a/p at `at`, each half `width` letters, shown as the pattern
// spells them.
Element OwnDesignators(const Text& pattern, std::size_t at, std::size_t width) {
  Element element = Make(ElementKind::kOwnDesignators, 2 * width + 1,
                         LowerAscii(pattern[at + 2 * width]),
                         pattern.substr(at, width));
  element.afterNoon = pattern.substr(at + width + 1, width);
  return element;
}

std::vector<Element> ReadPattern(const Text& pattern) {
  std::vector<Element> elements;
  std::size_t at = 0;
  while (at < pattern.size()) {
    char byte = pattern[at];
    char lower = LowerAscii(byte);
    if (byte == '\'' || byte == '"') {
      // An unclosed quote runs to the end of the pattern.
      std::size_t close = pattern.find(byte, at + 1);
      if (close == Text::npos) close = pattern.size();
      elements.push_back(
          Make(ElementKind::kLiteral, 1, 0,
               pattern.substr(at + 1, close - at - 1)));
      at = close + 1;
      continue;
    }
    if (lower == 'a' && WordAt(pattern, at, "am/pm")) {
      elements.push_back(OwnDesignators(pattern, at, 2));
      at += 5;
      continue;
    }
    if (lower == 'a' && WordAt(pattern, at, "ampm")) {
      elements.push_back(Make(ElementKind::kAmPm, 4, 'm'));
      at += 4;
      continue;
    }
    if (lower == 'a' && WordAt(pattern, at, "a/p")) {
      elements.push_back(OwnDesignators(pattern, at, 1));
      at += 3;
      continue;
    }
    std::size_t length = RunLength(pattern, at);
    ElementKind kind = ElementKind::kLiteral;
    switch (lower) {
      case 'd': kind = ElementKind::kDay; break;
      case 'm': kind = ElementKind::kMonth; break;
      case 'y': kind = ElementKind::kYear; break;
      case 'h': kind = ElementKind::kHour; break;
      case 'n': kind = ElementKind::kMinute; break;
      case 's': kind = ElementKind::kSecond; break;
      case 't': kind = ElementKind::kTimePattern; break;
      case 'c': kind = ElementKind::kDateAndTime; break;
      case 'g': kind = ElementKind::kEra; break;
      case 'e': kind = ElementKind::kEraYear; break;
      case 'a':
        if (length == 3 || length == 4) kind = ElementKind::kWeekdayName;
        break;
      case '/': kind = ElementKind::kDateSeparator; break;
      case ':': kind = ElementKind::kTimeSeparator; break;
      default: break;
    }
    // A run of separators writes one separator per byte; a run of c, g or e
    // counts as one element whatever its length.
    char letter = IsAsciiLetter(byte) ? lower : '\0';
    if (kind == ElementKind::kDateSeparator ||
        kind == ElementKind::kTimeSeparator) {
      for (std::size_t i = 0; i < length; ++i)
        elements.push_back(Make(kind, 1, 0));
    } else {
      elements.push_back(
          Make(kind, length, letter, pattern.substr(at, length)));
    }
    at += length;
  }
  return elements;
}

bool IsDesignator(const Element& element) {
  return element.kind == ElementKind::kAmPm ||
         element.kind == ElementKind::kOwnDesignators;
}

// An hour is shown on the 12-hour clock when a designator comes later,
// before the next hour, or has come anywhere before it.
bool TwelveHourAt(const std::vector<Element>& elements, std::size_t at) {
  for (std::size_t i = 0; i < at; ++i)
    if (IsDesignator(elements[i])) return true;
  for (std::size_t i = at + 1; i < elements.size(); ++i) {
    if (elements[i].kind == ElementKind::kHour) return false;
    if (IsDesignator(elements[i])) return true;
  }
  return false;
}

// m and mm mean minutes when the nearest letter before them, quoted text
// not counted, is an h.
bool MinutesAt(const std::vector<Element>& elements, std::size_t at) {
  for (std::size_t i = at; i-- > 0;)
    if (elements[i].letter != 0) return elements[i].letter == 'h';
  return false;
}

Text Number(int n, bool twoDigits) {
  Text digits = DecimalText(n);
  if (twoDigits && n >= 0 && n < 10) digits = "0" + digits;
  return digits;
}

Text FourDigitYear(int year) {
  Text digits = DecimalText(year);
  if (year >= 0 && digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

// 0 for Sunday.
int Weekday(int year, int month, int day) {
  static const int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  int weekday = (year + year / 4 - year / 100 + year / 400 +
                 kMonthOffset[month - 1] + day) %
                7;
  return weekday < 0 ? weekday + 7 : weekday;
}

bool ValidMonth(int month) { return month >= 1 && month <= 12; }

Text WeekdayName(const RegionalSettings& settings,
                 const os::LocalDateTime& when, bool abbreviated) {
  if (!ValidMonth(when.month)) return Text();
  int weekday = Weekday(when.year, when.month, when.day);
  return abbreviated ? settings.abbreviatedDayNames[weekday]
                     : settings.dayNames[weekday];
}

Text MonthName(const RegionalSettings& settings, int month, bool abbreviated) {
  if (!ValidMonth(month)) return Text();
  return abbreviated ? settings.abbreviatedMonthNames[month - 1]
                     : settings.monthNames[month - 1];
}

Text Render(const RegionalSettings& settings, const Text& pattern,
            const os::LocalDateTime& when, bool expanded);

// A pattern expanded in place: one level deep only.
Text Expand(const RegionalSettings& settings, const Text& pattern,
            const os::LocalDateTime& when, bool expanded) {
  return expanded ? Text() : Render(settings, pattern, when, true);
}

Text RenderElement(const RegionalSettings& settings,
                   const std::vector<Element>& elements, std::size_t at,
                   const os::LocalDateTime& when, bool expanded) {
  const Element& element = elements[at];
  std::size_t length = element.length;
  bool beforeNoon = when.hour < 12;
  switch (element.kind) {
    case ElementKind::kLiteral:
      return element.text;
    case ElementKind::kDay:
      if (length <= 2) return Number(when.day, length == 2);
      if (length <= 4) return WeekdayName(settings, when, length == 3);
      return Expand(settings,
                    length == 5 ? settings.shortDatePattern
                                : settings.longDatePattern,
                    when, expanded);
    case ElementKind::kMonth:
      if (length <= 2 && MinutesAt(elements, at))
        return Number(when.minute, length == 2);
      if (length <= 2) return Number(when.month, length == 2);
      return MonthName(settings, when.month, length == 3);
    case ElementKind::kYear:
      if (length <= 2) return Number(((when.year % 100) + 100) % 100, true);
      return FourDigitYear(when.year);
    case ElementKind::kHour: {
      int hour = when.hour;
      if (TwelveHourAt(elements, at)) {
        if (hour == 0) hour = 12;
        if (hour > 12) hour -= 12;
      }
      return Number(hour, length >= 2);
    }
    case ElementKind::kMinute:
      return Number(when.minute, length >= 2);
    case ElementKind::kSecond:
      return Number(when.second, length >= 2);
    case ElementKind::kTimePattern:
      return Expand(settings,
                    length == 1 ? settings.shortTimePattern
                                : settings.longTimePattern,
                    when, expanded);
    case ElementKind::kDateAndTime: {
      if (expanded) return Text();
      Text text = Render(settings, settings.shortDatePattern, when, true);
      if (when.hour != 0 || when.minute != 0 || when.second != 0)
        text += " " + Render(settings, settings.longTimePattern, when, true);
      return text;
    }
    // The calendar is always the Gregorian one, whose era is not written
    // in a date: g writes nothing, and e the year, which is the year
    // within the era.
    case ElementKind::kEra:
      return Text();
    case ElementKind::kEraYear:
      return DecimalText(when.year);
    case ElementKind::kWeekdayName:
      return WeekdayName(settings, when, length == 3);
    case ElementKind::kAmPm:
      return beforeNoon ? settings.amDesignator : settings.pmDesignator;
    case ElementKind::kOwnDesignators:
      return beforeNoon ? element.text : element.afterNoon;
    case ElementKind::kDateSeparator:
      return settings.dateSeparator;
    case ElementKind::kTimeSeparator:
      return settings.timeSeparator;
  }
  return Text();
}

Text Render(const RegionalSettings& settings, const Text& pattern,
            const os::LocalDateTime& when, bool expanded) {
  std::vector<Element> elements = ReadPattern(pattern);
  Text text;
  for (std::size_t i = 0; i < elements.size(); ++i)
    text += RenderElement(settings, elements, i, when, expanded);
  return text;
}

}  // namespace

Text PatternText(const RegionalSettings& settings, const Text& pattern,
                 const os::LocalDateTime& when) {
  Text text = Render(settings, pattern, when, false);
  if (text.size() > kLongestDateText) text.resize(kLongestDateText);
  return text;
}

Text DateText(const RegionalSettings& settings, int year, int month,
              int day) {
  os::LocalDateTime when = {year, month, day, 0, 0, 0};
  return PatternText(settings, settings.shortDatePattern, when);
}

Text TimeText(const RegionalSettings& settings, int hour, int minute,
              int second) {
  Text designator;
  if (!settings.twentyFourHourClock) {
    designator = hour < 12 ? settings.amDesignator : settings.pmDesignator;
    if (hour == 0) hour = 12;
    if (hour > 12) hour -= 12;
  }
  Text text = Number(hour, settings.hourLeadingZero) +
              settings.timeSeparator + Number(minute, true) +
              settings.timeSeparator + Number(second, true);
  if (settings.twentyFourHourClock) return text;
  return settings.designatorFirst ? designator + " " + text
                                  : text + " " + designator;
}

}  // namespace konvtal
