// The standard output, and the names that lead to a descriptor the process
// holds (the standard output among them), in the POSIX back end: an output
// of such a name writes through that descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

#include "platform/errno_codes.h"
#include "platform/failure_codes.h"
#include "platform/files.h"
#include "platform/posix_internal.h"

namespace konvtal {

namespace os {

namespace {

// False when Init found the process started without a standard output.
bool standardOutputOpen = true;

// A handle that writes through a descriptor the process holds (the
// standard output among them), and the open of its file by name that holds
// the sharing rule for it meanwhile.
struct ThroughOutput {
  int handle;
  int holder;
};
std::vector<ThroughOutput>& ThroughOutputs() {
  static std::vector<ThroughOutput> handles;
  return handles;
}

}  // namespace

void NoteNoStandardOutput() { standardOutputOpen = false; }

bool IsStandardOutputFile(const struct stat& info) {
  struct stat output;
  return standardOutputOpen && fstat(1, &output) == 0 &&
         SameNumber(NumberOf(output), NumberOf(info));
}

// The output goes through the descriptor `descriptor` itself, at the
// position it has reached: a second open of the file would write from its
// own position over what the descriptor's other writers (the console, a
// shell appending to a log) write, and would empty it.  Nothing is emptied.
// `opened`, the open of the name, keeps the sharing rule for the file.  A
// descriptor open for reading only cannot take the output: refused with 5.
int WriteThroughDescriptor(int descriptor, int opened, const struct stat& info,
                           FileHandle& handle) {
  int status = fcntl(descriptor, F_GETFL);
  if (status == -1) return CloseRetaining(opened, CodeFromErrno(errno));
  if ((status & O_ACCMODE) == O_RDONLY)
    return CloseRetaining(opened, kAccessDenied);
  if (S_ISREG(info.st_mode)) {
    int code = Share(opened, info, true);
    if (code != 0) return CloseRetaining(opened, code);
  }
  int output = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (output < 0) return CloseRetaining(opened, CodeFromErrno(errno));
  ThroughOutputs().push_back(ThroughOutput{output, opened});
  handle = output;
  return 0;
}

// A descriptor for writing alone was emptied by whoever opened it, if it
// was to be (a shell's >), and what stands before its position is what its
// other writers wrote; one that appends keeps what was there by its
// nature.  One for reading and writing (a shell's <>) empties nothing: the
// output would stand over the first bytes of what was there, with the
// rest of that behind it, so it is emptied as an open of the name would.
int EmptyThroughDescriptor(int handle) {
  int status = fcntl(handle, F_GETFL);
  if (status == -1) return CodeFromErrno(errno);
  if ((status & O_ACCMODE) != O_RDWR || (status & O_APPEND) != 0) return 0;
  struct stat info;
  if (fstat(handle, &info) != 0) return CodeFromErrno(errno);
  if (!S_ISREG(info.st_mode)) return 0;
  if (ftruncate(handle, 0) != 0 || lseek(handle, 0, SEEK_SET) != 0)
    return CodeFromErrno(errno);
  return 0;
}

void CloseHolderOf(int handle) {
  std::vector<ThroughOutput>& through = ThroughOutputs();
  for (std::size_t i = 0; i < through.size(); ++i) {
    if (through[i].handle == handle) {
      CloseRetaining(through[i].holder, 0);
      through.erase(through.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool WritesThroughStandardOutput(FileHandle handle) {
  const std::vector<ThroughOutput>& through = ThroughOutputs();
  std::size_t i = 0;
  while (i < through.size() && through[i].handle != handle) ++i;
  return i < through.size();
}

int StandardOutput(FileHandle& handle) {
  CountCall();
  struct stat info;
  if (!standardOutputOpen || fstat(1, &info) != 0)
    return kInvalidHandle;  // started without one
  handle = 1;
  return 0;
}

}  // namespace os

}  // namespace konvtal
