// Renaming and removing files in the Win32 back end.
#include "platform/files.h"
#include "platform/win32_calls.h"
#include "platform/win32_internal.h"

namespace konvtal {

namespace os {

int RemoveCreatedFile(const std::string& name, const FileIdentity& identity) {
  CountCall();
  if (!identity.valid || !KnownFileNumber(NumberOf(identity)))
    return ERROR_FILE_NOT_FOUND;
  // The name itself, not a link it may have become; shared with nobody, so
  // that no other open of the file is cut short.
  if (HoldsWildcard(name)) return ERROR_INVALID_NAME;
  HANDLE opened =
      CreateFileA(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return CodeFromLastError();
  // A name that leads to another file now, or to one that shows no
  // identity, is left alone.
  FileNumber number = {0, 0, 0};
  bool same = NumberOfHandle(opened, number) &&
              SameNumber(number, NumberOf(identity));
  FILE_DISPOSITION_INFO disposition = {TRUE};
  int code = ERROR_FILE_NOT_FOUND;
  if (same)
    code = SetFileInformationByHandle(opened, FileDispositionInfo,
                                      &disposition, sizeof disposition)
               ? 0
               : CodeFromLastError();
  CloseHandle(opened);
  return code;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  CountCall();
  // MoveFileA never replaces; a taken name may come back as either code.
  // A file another program holds for a moment is waited for.
  if (HoldsWildcard(from) || HoldsWildcard(to)) return ERROR_INVALID_NAME;
  BriefHold hold;
  int code = 0;
  do {
    if (CallMoveFileA(from.c_str(), to.c_str())) return 0;
    code = CodeFromLastError();
  } while (WaitOutBriefHold(hold, code, from));
  return code == ERROR_FILE_EXISTS ? kAlreadyExists : code;
}

}  // namespace os

}  // namespace konvtal
