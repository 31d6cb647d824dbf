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

// Passes `count` bytes to the file as one block; a failure is recorded.
bool WriteBlock(const LineFileParts& parts, const char* bytes,
                std::size_t count) {
  int code = os::Write(parts.handle, bytes, count);
  if (code == 0) return true;
  RecordFailure(FailureCode::FromSystem(code));
  return false;
}

// Buffers `count` bytes, at least the room left in the block: the block
// filled and passed on, then whole blocks passed on straight from where the
// bytes stand, and the rest buffered.  A block that cannot be passed on is
// dropped with the rest of the bytes.
void PutAcrossBlocks(LineFile& file, const char* bytes, std::size_t count) {
  LineFileParts& parts = Parts(file);
  WritingPart& writing = parts.writing;
  if (writing.count > 0) {
    std::size_t room = kWriteBlockSize - writing.count;
    std::memcpy(writing.buffer + writing.count, bytes, room);
    writing.count = kWriteBlockSize;
    bytes += room;
    count -= room;
    if (!PassOn(file)) return;
  }
  for (; count >= kWriteBlockSize; bytes += kWriteBlockSize,
                                   count -= kWriteBlockSize)
    if (!WriteBlock(parts, bytes, kWriteBlockSize)) return;
  std::memcpy(writing.buffer, bytes, count);
  writing.count = count;
}

// Buffers `count` bytes, passing every full block on: the system sees the
// same 128-byte blocks however the bytes were split.
inline void PutBytes(LineFile& file, const char* bytes, std::size_t count) {
  WritingPart& writing = Parts(file).writing;
  if (count < kWriteBlockSize - writing.count) {
    if (count == 0) return;  // an empty piece may have no bytes at all
    std::memcpy(writing.buffer + writing.count, bytes, count);
    writing.count += count;
    return;
  }
  PutAcrossBlocks(file, bytes, count);
}

// CR LF, then the waiting bytes passed on where every line is to be seen.
void PutLineEnd(LineFile& file) {
  WritingPart& writing = Parts(file).writing;
  if (writing.count + 2 < kWriteBlockSize) {
    writing.buffer[writing.count] = kCR;
    writing.buffer[writing.count + 1] = kLF;
    writing.count += 2;
  } else {
    static const char kLineEnd[2] = {kCR, kLF};
    PutAcrossBlocks(file, kLineEnd, 2);
  }
  if (writing.passOnAtLineEnd) PassOn(file);
}

}  // namespace

bool PassOn(LineFile& file) {
  LineFileParts& parts = Parts(file);
  if (parts.writing.count == 0) return true;
  std::size_t count = parts.writing.count;
  parts.writing.count = 0;
  return WriteBlock(parts, parts.writing.buffer, count);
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
  PutLineEnd(file);
}

void WriteLineOfPieces(LineFile& file, const std::string_view* pieces,
                       std::size_t count) {
  if (count == 0) {
    WriteLine(file);
    return;
  }
  if (Parts(file).state != LineFileState::kOpenForWriting) {
    // Each piece meets the closed file as a call of its own would.
    for (std::size_t i = 0; i + 1 < count; ++i) WriteText(file, pieces[i]);
    WriteLine(file, pieces[count - 1]);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    PutBytes(file, pieces[i].data(), pieces[i].size());
  PutLineEnd(file);
}

}  // namespace konvtal
