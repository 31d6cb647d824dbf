#include "backup/backup.h"

#include "backup/date_text.h"
#include "text/failure_code.h"
#include "text/line_file.h"

namespace {

void RemoveEvery(Text& text, const Text& byte) {
  for (int at = FindText(byte, text); at != 0; at = FindText(byte, text))
    RemoveAt(text, at, 1);
}

// Far more backups than runs within one second can make; a file system
// that keeps answering "taken" must not hold the run forever.
const int kMostNumberedNames = 100000;

}  // namespace

Text BackupStamp(const RegionalSettings& settings, const os::LocalDateTime& now,
                 const Text& forbiddenNameBytes) {
  Text stamp = DateText(settings, now.year, now.month, now.day) +
               TimeText(settings, now.hour, now.minute, now.second);
  RemoveEvery(stamp, ":");
  RemoveEvery(stamp, ".");
  Text replaced = forbiddenNameBytes + "/\\" + Text(1, '\0');
  for (char& byte : stamp)
    if (replaced.find(byte) != Text::npos) byte = '-';
  return stamp;
}

bool BackupOutputFile(const Text& OUTPUTFIL, const RegionalSettings& settings) {
  Text backupName = OUTPUTFIL + "_" +
                    BackupStamp(settings, os::ReadLocalClock(),
                                os::ForbiddenNameBytes());
  Text name = backupName;
  for (int number = 2; number <= kMostNumberedNames; ++number) {
    RenameFile(OUTPUTFIL, name);
    int code = TakeFailureCode();
    if (code == 0) return true;
    if (code != os::kAlreadyExists) break;
    // An earlier run within the same second left this name.
    name = backupName + "_" + DecimalText(number);
  }
  // No file bearing the name (the first run) is the ordinary course.
  return !os::SameExistingFile(OUTPUTFIL, OUTPUTFIL);
}
