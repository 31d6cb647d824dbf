// The user's regional date and time settings, read once at start-up and
// used only to stamp the name of a backup file.
#ifndef KONVTAL_BACKUP_REGIONAL_SETTINGS_H_
#define KONVTAL_BACKUP_REGIONAL_SETTINGS_H_

#include "platform/locale.h"
#include "text/text.h"

namespace konvtal {

struct RegionalSettings {
  Text dateSeparator;     // one byte
  Text shortDatePattern;
  Text longDatePattern;
  Text timeSeparator;     // one byte
  Text amDesignator;
  Text pmDesignator;
  bool hourLeadingZero;
  bool twentyFourHourClock;
  bool designatorFirst;
  Text monthNames[12];             // January first
  Text abbreviatedMonthNames[12];
  Text dayNames[7];                // Sunday first
  Text abbreviatedDayNames[7];
  // Composed from the settings above.
  Text longTimePattern;   // for example "h:mm:ss AMPM"
  Text shortTimePattern;  // for example "h:mm AMPM"
};

// The settings that apply when none can be read.
RegionalSettings DefaultRegionalSettings();

// The settings of the user's locale, each unreadable one by its default.
RegionalSettings ReadRegionalSettings();

// The items of the user's locale as the system gave them, before the rules
// of reading apply.
struct LocaleReading {
  bool read = false;  // false when the system could not give the item
  Text value;
};
struct LocaleReadings {
  // The reading of `item`; `index` counts the names from 1, as
  // os::ReadLocaleItem does, and is 1 for the other items.
  LocaleReading& At(os::LocaleItem item, int index = 1);
  const LocaleReading& At(os::LocaleItem item, int index = 1) const;

  // One row per item, one reading per name: twelve at most, the months.
  LocaleReading readings[os::kLocaleItemCount][12];
};

// The settings that `readings` give: the default for an item not read or
// longer than 255 bytes, for a separator longer than one byte, and for an
// empty month or day name; numbers as decimal text, anything else counting
// as 0; the designator position only on the 12-hour clock.
RegionalSettings SettingsFromReadings(const LocaleReadings& readings);

// Sets longTimePattern and shortTimePattern from the clock, the hour's
// leading zero and the designator position.
void ComposeTimePatterns(RegionalSettings& settings);

}  // namespace konvtal

#endif  // KONVTAL_BACKUP_REGIONAL_SETTINGS_H_
