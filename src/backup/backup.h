// Keeps an earlier output file under a backup name stamped with the local
// date and time before a new output file takes its name.
#ifndef KONVTAL_BACKUP_BACKUP_H_
#define KONVTAL_BACKUP_BACKUP_H_

#include "backup/regional_settings.h"
#include "platform/os.h"
#include "text/text.h"

// The stamp of a backup name for the local clock reading `now`: the date
// text and the time text with every ":" and every "." removed, and every
// "/", "\\", byte 0 and byte of `forbiddenNameBytes` made "-", so that the
// backup name leads into no folder and is a name the system accepts.
Text BackupStamp(const RegionalSettings& settings, const os::LocalDateTime& now,
                 const Text& forbiddenNameBytes);

// Gives the file named OUTPUTFIL its backup name, OUTPUTFIL + "_" + stamp,
// or when that is taken the first free one of stamp + "_2", "_3", ...
// True when the output file may now be created: no file bore the name, or it
// bears its backup name.  False when a file bears OUTPUTFIL and could not be
// renamed: creating the output would empty it.
bool BackupOutputFile(const Text& OUTPUTFIL, const RegionalSettings& settings);

#endif  // KONVTAL_BACKUP_BACKUP_H_
