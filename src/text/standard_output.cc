#include "text/standard_output.h"

#include "platform/files.h"

namespace konvtal {

LineFile StandardOutputFile() {
  LineFile console;
  console.isConsole = true;
  return console;
}

void OpenConsoleIfClosed(LineFile& file) {
  if (!file.isConsole || file.state != LineFileState::kClosed) return;
  os::FileHandle handle;
  if (os::StandardOutput(handle) != 0) return;
  os::FileKind kind = os::KindOf(handle);
  if (kind == os::FileKind::kUnknownKind) return;
  file.handle = handle;
  file.state = LineFileState::kOpenForWriting;
  file.writing.passOnAtLineEnd = kind == os::FileKind::kCharacterDevice;
  file.writing.count = 0;
}

}  // namespace konvtal
