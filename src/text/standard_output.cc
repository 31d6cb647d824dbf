#include "text/standard_output.h"

#include "platform/files.h"
#include "text/line_file_parts.h"

namespace konvtal {

LineFile StandardOutputFile() {
  LineFile console;
  Parts(console).isConsole = true;
  return console;
}

void OpenConsoleIfClosed(LineFile& file) {
  if (!Parts(file).isConsole || Parts(file).state != LineFileState::kClosed) return;
  os::FileHandle handle;
  if (os::StandardOutput(handle) != 0) return;
  os::FileKind kind = os::KindOf(handle);
  if (kind == os::FileKind::kUnknownKind) return;
  Parts(file).handle = handle;
  Parts(file).state = LineFileState::kOpenForWriting;
  Parts(file).writing.passOnAtLineEnd = kind == os::FileKind::kCharacterDevice;
  Parts(file).writing.count = 0;
}

}  // namespace konvtal
