// Reads the C library's date and time formats (strftime conversions, as
// nl_langinfo gives them) into the settings the program's date and time
// texts are made from.  Pure functions, so that they can be tested without a
// locale installed.
#ifndef KONVTAL_PLATFORM_C_LOCALE_FORMAT_H_
#define KONVTAL_PLATFORM_C_LOCALE_FORMAT_H_

#include <string>

namespace konvtal {

// A C date format turned into the pattern language (d, dd, m, mm, mmm, mmmm,
// yy, yyyy, ddd, dddd, literal text, quoted where it would read as an
// element).  `separator` is the first literal byte that stands between two
// fields, or 0 when there is none or it is part of a multi-byte character.
// False when the format holds a conversion that has no counterpart.
bool DatePatternFromCFormat(const std::string& format, std::string& pattern,
                            char& separator);

struct CTimeSettings {
  bool twentyFourHour;
  bool hourLeadingZero;
  bool designatorFirst;  // %p stands before the hour
  char separator;        // the byte after the hour, 0 when none or it is
                         // part of a multi-byte character
};

// False when the format shows no hour.
bool TimeSettingsFromCFormat(const std::string& format, CTimeSettings& out);

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_C_LOCALE_FORMAT_H_
