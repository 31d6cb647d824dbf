#include "text/line_file.h"

#include <utility>

#include "platform/failure_codes.h"
#include "text/file_name.h"
#include "text/line_file_parts.h"
#include "text/line_writing.h"
#include "text/pending_failure.h"

namespace konvtal {

static_assert(sizeof(LineFileParts) <= kLineFileRoom &&
                  alignof(LineFileParts) <= alignof(std::max_align_t),
              "a LineFile's parts fit in its room");

LineFile::LineFile() : room() { new (room) LineFileParts(); }

LineFile::~LineFile() { Parts(*this).~LineFileParts(); }

LineFile::LineFile(LineFile&& other) noexcept : room() {
  new (room) LineFileParts(std::move(Parts(other)));
}

LineFile& LineFile::operator=(LineFile&& other) noexcept {
  Parts(*this) = std::move(Parts(other));
  return *this;
}

LineFileState StateOf(const LineFile& file) { return Parts(file).state; }

const Text& NameOf(const LineFile& file) { return Parts(file).name; }

os::FileHandle HandleOf(const LineFile& file) { return Parts(file).handle; }

void CloseFile(LineFile& file) {
  LineFileParts& parts = Parts(file);
  if (parts.isConsole) {
    if (parts.state == LineFileState::kOpenForWriting) PassOn(file);
    parts.state = LineFileState::kClosed;
    return;
  }
  switch (parts.state) {
    case LineFileState::kClosed:
      RecordFailure(kFileNotOpen);
      return;
    case LineFileState::kOpenForWriting:
      if (parts.writing.count > 0) {
        int code =
            os::Write(parts.handle, parts.writing.buffer, parts.writing.count);
        if (code != 0) {
          RecordFailure(FailureCode::FromSystem(code));
          return;  // stays open, its bytes still waiting
        }
        parts.writing.count = 0;
      }
      break;
    case LineFileState::kOpenForReading:
      StartCutting(parts.cutter, parts.cutter.firstLine);
      break;
  }
  int code = os::Close(parts.handle);
  parts.handle = os::kNoFile;
  parts.state = LineFileState::kClosed;
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
}

bool HoldsFileNamed(const LineFile& file, const Text& name) {
  const LineFileParts& parts = Parts(file);
  return parts.state != LineFileState::kClosed &&
         parts.handle != os::kNoFile && RefusedNameCode(name) == kSucceeded &&
         os::NameLeadsTo(name, parts.handle);
}

void CloseIfOpen(LineFile& file) {
  if (Parts(file).state != LineFileState::kClosed) CloseFile(file);
}

}  // namespace konvtal
