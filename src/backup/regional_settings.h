// The user's regional date and time settings, read once at start-up and
// used only to stamp the name of a backup file.
#ifndef KONVTAL_BACKUP_REGIONAL_SETTINGS_H_
#define KONVTAL_BACKUP_REGIONAL_SETTINGS_H_

#include "text/text.h"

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

// Sets longTimePattern and shortTimePattern from the clock, the hour's
// leading zero and the designator position.
void ComposeTimePatterns(RegionalSettings& settings);

#endif  // KONVTAL_BACKUP_REGIONAL_SETTINGS_H_
