#include "backup/backup.h"

bool BackupOutputFile(const Text&, const RegionalSettings&) { return true; }
