// Keeps an earlier output file under a backup name stamped with the local
// date and time before a new output file takes its name.
#ifndef KONVTAL_BACKUP_BACKUP_H_
#define KONVTAL_BACKUP_BACKUP_H_

#include "backup/regional_settings.h"
#include "platform/clock.h"
#include "text/text.h"

namespace konvtal {

// The stamp of a backup name for the local clock reading `now`: the date
// text and the time text with every ":" and every "." removed, and every
// "/", "\\", byte 0 and byte of `forbiddenNameBytes` made "-", so that the
// backup name leads into no folder and is a name the system accepts.
Text BackupStamp(const RegionalSettings& settings, const os::LocalDateTime& now,
                 const Text& forbiddenNameBytes);

// What bears the output file's name before the backup.
enum class EarlierOutput {
  kNone,       // nothing, or a name the program cannot use for any file
  kPlainFile,  // an earlier output, which the backup moves aside
  // A folder, device, FIFO or socket, the standard output or another file
  // the process holds, or a link the program may not follow: never moved.
  kNotAFile,
};
EarlierOutput LookForEarlierOutput(const Text& outputName);

// What became of the file that bore the output file's name.
enum class BackupOutcome {
  kNoEarlierFile,  // none bore it: the name is free
  kBackedUp,       // it bears its backup name now: the name is free
  // A folder, device, FIFO or socket, the standard output or another file
  // the process holds, or a link the program may not follow: left as it is.
  kNotAFile,
  kNotRenamed,     // a file that could not be renamed: it still bears it
};

// Gives the plain file named `outputName` its backup name, outputName +
// "_" + the stamp of `now`, or when that is taken the first free one of
// stamp + "_2", "_3", ...  Only a plain file is an earlier output; anything
// else is left as it is, and so is a name that leads to the standard output
// or to a descriptor the process holds, or through a link that another
// user planted in a shared folder.  `backupName` becomes the name it got,
// or empty.
BackupOutcome BackupOutputFile(const Text& outputName,
                               const RegionalSettings& settings,
                               const os::LocalDateTime& now, Text& backupName);

// Gives the file BackupOutputFile moved to `backupName` its name
// `outputName` again, for a run that ends before its output is made; a
// file that took that name meanwhile is not replaced, and the backup stays.
void RestoreOutputFile(const Text& outputName, const Text& backupName);

}  // namespace konvtal

#endif  // KONVTAL_BACKUP_BACKUP_H_
