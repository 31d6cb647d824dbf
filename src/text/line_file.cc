#include "text/line_file.h"

#include "platform/failure_codes.h"
#include "text/file_name.h"
#include "text/line_reading.h"
#include "text/line_writing.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

void CloseOpenFile(LineFile& file) {
  if (file.isConsole) {
    if (file.state == LineFileState::kOpenForWriting) PassOn(file);
    file.state = LineFileState::kClosed;
    return;
  }
  switch (file.state) {
    case LineFileState::kClosed:
      RecordFailure(kFileNotOpen);
      return;
    case LineFileState::kOpenForWriting:
      if (file.writing.count > 0) {
        int code =
            os::Write(file.handle, file.writing.buffer, file.writing.count);
        if (code != 0) {
          RecordFailure(FailureCode::FromSystem(code));
          return;  // stays open, its bytes still waiting
        }
        file.writing.count = 0;
      }
      break;
    case LineFileState::kOpenForReading: {
      // A copy's temporary file is the copy's, closed with it.
      bool heldNoHandle = file.reading.serving == Serving::kFixedCopy ||
                          (file.handle != os::kNoFile &&
                           file.handle == file.kept.copy.temporary);
      ServeFrom(file, Serving::kFile);
      if (heldNoHandle) {
        file.handle = os::kNoFile;
        file.state = LineFileState::kClosed;
        return;
      }
      break;
    }
  }
  int code = os::Close(file.handle);
  file.handle = os::kNoFile;
  file.state = LineFileState::kClosed;
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
}

}  // namespace

void CloseFile(LineFile& file) {
  CloseOpenFile(file);
  os::EndSharedReading(file.kept.shared);
  if (file.kept.copy.holds == CopyHolds::kTemporaryFile)
    DropCopy(file.kept.copy);
}

bool HoldsFileNamed(const LineFile& file, const Text& name) {
  return file.state != LineFileState::kClosed && file.handle != os::kNoFile &&
         RefusedNameCode(name) == kSucceeded && os::NameLeadsTo(name, file.handle);
}

void CloseIfOpen(LineFile& file) {
  if (file.state != LineFileState::kClosed) CloseFile(file);
}

void CloseForReopening(LineFile& file) {
  if (file.state != LineFileState::kClosed) CloseOpenFile(file);
}

}  // namespace konvtal
