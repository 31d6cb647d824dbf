#include "text/line_writing.h"

#include <cstring>

#include "platform/failure_codes.h"
#include "text/file_name.h"
#include "text/line_file_parts.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"
#include "text/standard_output.h"

namespace konvtal {

namespace {

// Buffers `count` bytes, passing every full block on.  A block that cannot
// be passed on is dropped with the rest of the bytes.
void PutBytes(LineFile& file, const char* bytes, std::size_t count) {
  WritingPart& writing = Parts(file).writing;
  while (count > 0) {
    std::size_t room = kWriteBlockSize - writing.count;
    std::size_t part = count < room ? count : room;
    std::memcpy(writing.buffer + writing.count, bytes, part);
    writing.count += part;
    bytes += part;
    count -= part;
    if (writing.count == kWriteBlockSize && !PassOn(file)) return;
  }
}

}  // namespace

bool PassOn(LineFile& file) {
  LineFileParts& parts = Parts(file);
  if (parts.writing.count == 0) return true;
  int code = os::Write(parts.handle, parts.writing.buffer, parts.writing.count);
  parts.writing.count = 0;
  if (code != 0) {
    RecordFailure(FailureCode::FromSystem(code));
    return false;
  }
  return true;
}

void OpenForWriting(LineFile& file, const Text& name, os::CreateMode mode) {
  CloseIfOpen(file);
  LineFileParts& parts = Parts(file);
  parts.name = name;
  parts.state = LineFileState::kClosed;
  parts.writing.count = 0;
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
  parts.handle = handle;
  parts.state = LineFileState::kOpenForWriting;
  parts.writing.passOnAtLineEnd = kind == os::FileKind::kCharacterDevice ||
                                  os::WritesThroughStandardOutput(handle);
}

void EmptyFile(const LineFile& file) {
  const LineFileParts& parts = Parts(file);
  if (parts.state != LineFileState::kOpenForWriting) {
    RecordFailure(kFileNotOpenForOutput);
    return;
  }
  int code = os::EmptyOpenFile(parts.handle);
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
}

void CloseAndRemoveCreatedFile(LineFile& file) {
  const LineFileParts& parts = Parts(file);
  if (parts.state != LineFileState::kOpenForWriting) {
    RecordFailure(kFileNotOpenForOutput);
    return;
  }
  // Taken of the open file, so that only this very file is removed.
  os::FileIdentity created = os::IdentityOf(parts.handle);
  CloseFile(file);
  if (parts.state != LineFileState::kClosed) return;
  int code = os::RemoveCreatedFile(parts.name, created);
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
  const LineFileParts& parts = Parts(file);
  if (parts.state != LineFileState::kOpenForWriting) {
    RecordFailure(parts.state == LineFileState::kClosed
                      ? kFileNotOpen
                      : kFileNotOpenForOutput);
    return;
  }
  static const char kLineEnd[2] = {kCR, kLF};
  PutBytes(file, kLineEnd, 2);
  if (parts.writing.passOnAtLineEnd) PassOn(file);
}

}  // namespace konvtal
