#include "backup/backup.h"

#include <algorithm>

#include "backup/date_text.h"
#include "platform/failure_codes.h"
#include "platform/files.h"
#include "text/file_name.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

void RemoveEvery(Text& text, char byte) {
  text.erase(std::remove(text.begin(), text.end(), byte), text.end());
}

// Far more backups than runs within one second can make; a file system
// that keeps answering "taken" must not hold the run forever.
const int kMostNumberedNames = 100000;

}  // namespace

Text BackupStamp(const RegionalSettings& settings, const os::LocalDateTime& now,
                 const Text& forbiddenNameBytes) {
  Text stamp = DateText(settings, now.year, now.month, now.day) +
               TimeText(settings, now.hour, now.minute, now.second);
  RemoveEvery(stamp, ':');
  RemoveEvery(stamp, '.');
  Text replaced = forbiddenNameBytes + "/\\" + Text(1, '\0');
  for (char& byte : stamp)
    if (replaced.find(byte) != Text::npos) byte = '-';
  return stamp;
}

EarlierOutput LookForEarlierOutput(const Text& outputName) {
  // A name too long for the program bears no file it could move: the output
  // is one that cannot be created.
  if (RefusedNameCode(outputName) != kSucceeded) return EarlierOutput::kNone;
  switch (os::KindOfName(outputName)) {
    case os::PathKind::kNothing:
      return EarlierOutput::kNone;
    case os::PathKind::kFolder:
    case os::PathKind::kOther:
    case os::PathKind::kHeld:
    case os::PathKind::kRefused:
      return EarlierOutput::kNotAFile;
    case os::PathKind::kFile:
      break;
  }
  return EarlierOutput::kPlainFile;
}

BackupOutcome BackupOutputFile(const Text& outputName,
                               const RegionalSettings& settings,
                               const os::LocalDateTime& now, Text& backupName) {
  backupName.clear();
  switch (LookForEarlierOutput(outputName)) {
    case EarlierOutput::kNone:
      return BackupOutcome::kNoEarlierFile;
    case EarlierOutput::kNotAFile:
      return BackupOutcome::kNotAFile;
    case EarlierOutput::kPlainFile:
      break;
  }
  Text stampedName =
      outputName + "_" + BackupStamp(settings, now, os::ForbiddenNameBytes());
  Text name = stampedName;
  for (int number = 2; number <= kMostNumberedNames; ++number) {
    RenameFile(outputName, name);
    FailureCode code = TakeFailureCode();
    if (code == kSucceeded) {
      backupName = name;
      return BackupOutcome::kBackedUp;
    }
    if (code != kAlreadyExists) break;
    // An earlier run within the same second left this name.
    name = stampedName + "_" + DecimalText(number);
  }
  // A file removed meanwhile leaves the name free, as on a first run.
  return os::KindOfName(outputName) == os::PathKind::kNothing
             ? BackupOutcome::kNoEarlierFile
             : BackupOutcome::kNotRenamed;
}

void RestoreOutputFile(const Text& outputName, const Text& backupName) {
  RenameFile(backupName, outputName);
  TakeFailureCode();
}

}  // namespace konvtal
