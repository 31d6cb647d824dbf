#include "text/line_writing.h"

#include <cstring>

#include "platform/failure_codes.h"
#include "text/file_name.h"
#include "text/line_rule.h"
#include "text/line_file_parts.h"
#include "text/pending_failure.h"
#include "text/standard_output.h"

namespace konvtal {

namespace {

// Buffers `count` bytes, passing every full block on.  A block that cannot
// be passed on is dropped with the rest of the bytes.
void PutBytes(LineFile& file, const char* bytes, std::size_t count) {
  while (count > 0) {
    std::size_t room = kWriteBlockSize - Parts(file).writing.count;
    std::size_t part = count < room ? count : room;
    std::memcpy(Parts(file).writing.buffer + Parts(file).writing.count, bytes, part);
    Parts(file).writing.count += part;
    bytes += part;
    count -= part;
    if (Parts(file).writing.count == kWriteBlockSize && !PassOn(file)) return;
  }
}

}  // namespace

bool PassOn(LineFile& file) {
  if (Parts(file).writing.count == 0) return true;
  int code = os::Write(Parts(file).handle, Parts(file).writing.buffer, Parts(file).writing.count);
  Parts(file).writing.count = 0;
  if (code != 0) {
    RecordFailure(FailureCode::FromSystem(code));
    return false;
  }
  return true;
}

void OpenForWriting(LineFile& file, const Text& name, os::CreateMode mode) {
  CloseIfOpen(file);
  Parts(file).name = name;
  Parts(file).state = LineFileState::kClosed;
  Parts(file).writing.count = 0;
  FailureCode code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == kSucceeded)
    code = FailureCode::FromSystem(os::CreateForWriting(name, mode, handle));
  if (code != kSucceeded) {
    RecordFailure(code);
    return;
  }
  os::FileKind kind = os::KindOf(handle);
  if (kind == os::FileKind::kUnknownKind) {
    os::Close(handle);
    RecordFailure(kFileNotOpenForOutput);
    return;
  }
  Parts(file).handle = handle;
  Parts(file).state = LineFileState::kOpenForWriting;
  Parts(file).writing.passOnAtLineEnd = kind == os::FileKind::kCharacterDevice ||
                                 os::WritesThroughStandardOutput(handle);
}

void EmptyFile(const LineFile& file) {
  if (Parts(file).state != LineFileState::kOpenForWriting) {
    RecordFailure(kFileNotOpenForOutput);
    return;
  }
  int code = os::EmptyOpenFile(Parts(file).handle);
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
}

void CloseAndRemoveCreatedFile(LineFile& file) {
  if (Parts(file).state != LineFileState::kOpenForWriting) {
    RecordFailure(kFileNotOpenForOutput);
    return;
  }
  // Taken of the open file, so that only this very file is removed.
  os::FileIdentity created = os::IdentityOf(Parts(file).handle);
  CloseFile(file);
  if (Parts(file).state != LineFileState::kClosed) return;
  int code = os::RemoveCreatedFile(Parts(file).name, created);
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
}

void WriteText(LineFile& file, std::string_view text) {
  OpenConsoleIfClosed(file);
  if (Parts(file).state != LineFileState::kOpenForWriting) {
    RecordFailure(kFileNotOpenForOutput);
    return;
  }
  PutBytes(file, text.data(), text.size());
}

void WriteLine(LineFile& file, std::string_view text) {
  WriteText(file, text);
  if (Parts(file).state != LineFileState::kOpenForWriting) {
    RecordFailure(Parts(file).state == LineFileState::kClosed ? kFileNotOpen
                                                       : kFileNotOpenForOutput);
    return;
  }
  static const char kLineEnd[2] = {kCR, kLF};
  PutBytes(file, kLineEnd, 2);
  if (Parts(file).writing.passOnAtLineEnd) PassOn(file);
}

}  // namespace konvtal
