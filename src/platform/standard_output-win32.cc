// The standard output in the Win32 back end, and the names that lead to the
// disk file it writes: an output of such a name writes through the
// standard output handle.
#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/win32_internal.h"

namespace konvtal {

namespace os {

namespace {

// The handles that write through the standard output, until closed.
std::vector<FileHandle>& ThroughOutputs() {
  static std::vector<FileHandle> handles;
  return handles;
}

// What tells one disk file from another by its handle: its number and its
// creation time.
struct FileId {
  FileNumber number;
  LARGE_INTEGER created;
};

bool FileIdOf(HANDLE handle, FileId& file) {
  FILE_BASIC_INFO times;
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !NumberOfHandle(handle, file.number) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &times,
                                    sizeof times))
    return false;
  file.created = times.CreationTime;
  return true;
}

// What tells the disk file the standard output handle writes; false when
// it writes none.
bool StandardOutputFileId(FileId& written) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != INVALID_HANDLE_VALUE && output != nullptr &&
         FileIdOf(output, written);
}

// True when the open file `opened` is the disk file `written` tells.  A
// handle the process was given by another system (wine's standard output
// from a Unix file) may show no volume: then the file ID and the creation
// time decide.  A file without a known ID is no file in particular.
bool IsFileOf(HANDLE opened, const FileId& written) {
  FileId named = {};
  if (!FileIdOf(opened, named)) return false;
  FileNumber shown = written.number;
  if (shown.volume == 0) shown.volume = named.number.volume;
  return SameNumber(named.number, shown) &&
         written.created.QuadPart == named.created.QuadPart;
}

}  // namespace

bool IsStandardOutputFile(const std::string& name) {
  FileId written = {};
  if (!StandardOutputFileId(written)) return false;
  HANDLE opened = OpenForAttributes(name);
  if (opened == INVALID_HANDLE_VALUE) return false;
  bool same = IsFileOf(opened, written);
  CloseHandle(opened);
  return same;
}

// An input opened while an output writes through the standard output is
// refused (32) when it is the file the standard output writes, as the
// share modes of a file opened for writing refuse it: the wine of another
// system hands its standard output over without any.  Reading that file
// would meet the lines the run appends to it, without end.
int RefuseStandardOutputFile(FileHandle handle) {
  FileId written = {};
  if (ThroughOutputs().empty() || !StandardOutputFileId(written) ||
      !IsFileOf(ToHandle(handle), written))
    return 0;
  CloseHandle(ToHandle(handle));
  return ERROR_SHARING_VIOLATION;
}

// The output goes through the standard output handle itself, at the
// position it has reached: an open of its own would write from its own
// position over what the console writes, if the share modes let it open
// at all.  Nothing is emptied.
int WriteThroughStandardOutput(FileHandle& handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE),
                       GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return CodeFromLastError();
  handle = FromHandle(copy);
  ThroughOutputs().push_back(handle);
  return 0;
}

void ForgetThroughOutput(FileHandle handle) {
  std::vector<FileHandle>& through = ThroughOutputs();
  through.erase(std::remove(through.begin(), through.end(), handle),
                through.end());
}

bool WritesThroughStandardOutput(FileHandle handle) {
  const std::vector<FileHandle>& through = ThroughOutputs();
  return std::find(through.begin(), through.end(), handle) != through.end();
}

int StandardOutput(FileHandle& handle) {
  CountCall();
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE) return CodeFromLastError();
  if (output == nullptr) return ERROR_INVALID_HANDLE;  // started without one
  handle = FromHandle(output);
  return 0;
}

}  // namespace os

}  // namespace konvtal
