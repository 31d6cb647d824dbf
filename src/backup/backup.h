// Keeps an earlier output file under a backup name stamped with the local
// date and time before a new output file takes its name.
#ifndef KONVTAL_BACKUP_BACKUP_H_
#define KONVTAL_BACKUP_BACKUP_H_

#include "backup/regional_settings.h"
#include "text/text.h"

// Gives the file named OUTPUTFIL its backup name.  True when the output file
// may now be created: no file bore the name, or it bears its backup name.
// False when a file bears OUTPUTFIL and could not be renamed: creating the
// output would empty it.
bool BackupOutputFile(const Text& OUTPUTFIL, const RegionalSettings& settings);

#endif  // KONVTAL_BACKUP_BACKUP_H_
