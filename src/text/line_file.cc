#include "text/line_file.h"

#include <cstring>

#include "platform/failure_codes.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

// Bytes asked of the system per read.  Nothing outside the layer can see the
// size, so it is chosen for speed.
const std::size_t kReadBlockSize = std::size_t{64} * 1024;

// Code for a file too large for the memory it may take (Windows'
// ERROR_NOT_ENOUGH_MEMORY).
const int kTooLarge = 8;

// Names the layer will not pass to the system: the code, or 0 when the name
// may be used.
int RefusedNameCode(const Text& name) {
  if (name.empty()) return kFileNotFound;
  if (name.size() > kMaxNameLength) return kPathNotFound;
  if (name.find('\0') != Text::npos) return kPathNotFound;
  return 0;
}

// Passes the waiting bytes to the system.  On failure they are dropped.
bool PassOn(LineFile& file) {
  if (file.writing.count == 0) return true;
  int code = os::Write(file.handle, file.writing.buffer, file.writing.count);
  file.writing.count = 0;
  if (code != 0) {
    RecordFailure(code);
    return false;
  }
  return true;
}

// Buffers `count` bytes, passing every full block on.  A block that cannot
// be passed on is dropped with the rest of the bytes.
void PutBytes(LineFile& file, const char* bytes, std::size_t count) {
  while (count > 0) {
    std::size_t room = kWriteBlockSize - file.writing.count;
    std::size_t part = count < room ? count : room;
    std::memcpy(file.writing.buffer + file.writing.count, bytes, part);
    file.writing.count += part;
    bytes += part;
    count -= part;
    if (file.writing.count == kWriteBlockSize && !PassOn(file)) return;
  }
}

void OpenConsoleIfClosed(LineFile& file) {
  if (!file.isConsole || file.state != LineFileState::kClosed) return;
  os::FileHandle handle;
  if (os::StandardOutput(handle) != 0) return;
  os::FileKind kind = os::KindOf(handle);
  if (kind == os::kUnknownKind) return;
  file.handle = handle;
  file.state = LineFileState::kOpenForWriting;
  file.writing.passOnAtLineEnd = kind == os::kCharacterDevice;
  file.writing.count = 0;
}

void ResetReading(LineFile& file) {
  file.reading.data = nullptr;
  file.reading.pos = 0;
  file.reading.count = 0;
  file.reading.ended = false;
  file.kept.checkAtFetch = false;
  file.kept.servedByCopy = false;
  file.reading.positional = false;
  file.reading.fileOffset = 0;
}

void ServeCopyBytes(LineFile& file) {
  file.kept.servedByCopy = true;
  file.reading.data = file.kept.copy.bytes.data();
  file.reading.pos = 0;
  file.reading.count = file.kept.copy.bytes.size();
  file.reading.fileOffset = file.reading.count;
  file.reading.ended = file.kept.copy.whole;
}

void StartCopy(KeptPart& kept, const os::FileIdentity& identity) {
  KeptCopy& copy = kept.copy;
  DropCopy(copy);  // the old copy and its index are freed first
  copy.id = ++kept.copiesRead;
  copy.identity = identity;
  copy.trusted = TrustedWhenRead(identity, os::FileClock());
}

// Reads the regular file open in `file`, whose size is known, whole into a
// new copy and serves it.  Bytes read are handed out either way, as by a
// block read: a failed read ends the file where it failed.  A copy that
// does not hold exactly the size the file showed is never trusted.
bool FetchWhole(LineFile& file, const os::FileIdentity& identity) {
  KeptCopy& copy = file.kept.copy;
  StartCopy(file.kept, identity);
  std::size_t size = static_cast<std::size_t>(identity.size);
  copy.bytes.resize(size + 1);  // one more, to see a file that grew
  std::size_t total = 0;
  int code = 0;
  bool ended = false;
  while (total < size + 1) {
    std::size_t got = 0;
    code = os::ReadAt(file.handle, total, copy.bytes.data() + total,
                      size + 1 - total, got);
    total += got;
    if (code != 0 || got == 0) {
      ended = true;
      break;
    }
  }
  if (code != 0) RecordFailure(code);
  copy.bytes.resize(total);
  copy.whole = ended;
  if (code != 0 || total != size) copy.trusted = false;
  ServeCopyBytes(file);
  return file.reading.pos < file.reading.count;
}

// Reads a file that cannot be read from its start again whole, up to the
// limit of kept content; false after recording a failure.
bool ReadFixedCopy(LineFile& file) {
  KeptCopy& copy = file.kept.copy;
  DropCopy(copy);
  std::size_t total = 0;
  for (;;) {
    if (copy.bytes.size() - total < kReadBlockSize)
      copy.bytes.resize(total + kReadBlockSize);
    std::size_t got = 0;
    int code = os::Read(file.handle, copy.bytes.data() + total,
                        copy.bytes.size() - total, got);
    if (code != 0) {
      DropCopy(copy);
      RecordFailure(code);
      return false;
    }
    if (got == 0) break;
    total += got;
    if (total > kKeptContentLimit) {
      DropCopy(copy);
      RecordFailure(kTooLarge);
      return false;
    }
    if (copy.bytes.size() - total < kReadBlockSize)
      copy.bytes.resize(2 * copy.bytes.size());
  }
  copy.bytes.resize(total);
  copy.bytes.shrink_to_fit();
  copy.id = ++file.kept.copiesRead;
  copy.fixed = true;
  copy.trusted = true;
  copy.whole = true;
  return true;
}

bool FetchBlock(LineFile& file);

// The first fetch after an open of a file read again and again: serve the
// copy when the file still is what it was, else read the file anew.
bool FetchFirst(LineFile& file) {
  file.kept.checkAtFetch = false;
  os::FileIdentity identity = os::IdentityOf(file.handle);
  if (!identity.valid) {
    DropCopy(file.kept.copy);
    return FetchBlock(file);
  }
  file.reading.positional = true;
  KeptCopy& copy = file.kept.copy;
  if (copy.id != 0 && copy.trusted && SameIdentity(copy.identity, identity)) {
    if (copy.whole) {
      ServeCopyBytes(file);
      return file.reading.pos < file.reading.count;
    }
    file.kept.servedByCopy = true;
    return FetchBlock(file);
  }
  if (identity.size <= kKeptContentLimit) return FetchWhole(file, identity);
  // Too large to keep: only what identifies it, for an index over it.
  StartCopy(file.kept, identity);
  file.kept.servedByCopy = true;
  return FetchBlock(file);
}

// Reads the next block into the read buffer.
bool FetchBlock(LineFile& file) {
  if (file.reading.buffer.size() < kReadBlockSize)
    file.reading.buffer.resize(kReadBlockSize);
  std::size_t got = 0;
  int code = file.reading.positional
                 ? os::ReadAt(file.handle, file.reading.fileOffset,
                              file.reading.buffer.data(),
                              file.reading.buffer.size(), got)
                 : os::Read(file.handle, file.reading.buffer.data(),
                            file.reading.buffer.size(), got);
  if (code != 0) RecordFailure(code);
  file.reading.data = file.reading.buffer.data();
  file.reading.pos = 0;
  file.reading.count = got;
  file.reading.fileOffset += got;
  if (code != 0 || got == 0) {
    file.reading.ended = true;
    return false;
  }
  return true;
}

// Makes sure a byte is waiting, reading the next block when the last one is
// used up.  False at the physical end or after a failed read.
bool FetchIfEmpty(LineFile& file) {
  if (file.reading.pos < file.reading.count) return true;
  if (file.reading.ended) return false;
  if (file.kept.checkAtFetch) return FetchFirst(file);
  return FetchBlock(file);
}

// Closes whatever is open before a new open, as CloseFile does.
void CloseIfOpen(LineFile& file) {
  if (file.state != LineFileState::kClosed) CloseFile(file);
}

}  // namespace

void OpenForWriting(LineFile& file, const Text& name, os::CreateMode mode) {
  CloseIfOpen(file);
  file.name = name;
  file.state = LineFileState::kClosed;
  file.writing.count = 0;
  int code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == 0) code = os::CreateForWriting(name, mode, handle);
  if (code != 0) {
    RecordFailure(code);
    return;
  }
  os::FileKind kind = os::KindOf(handle);
  if (kind == os::kUnknownKind) {
    os::Close(handle);
    RecordFailure(kFileNotOpenForOutput);
    return;
  }
  file.handle = handle;
  file.state = LineFileState::kOpenForWriting;
  file.writing.passOnAtLineEnd = kind == os::kCharacterDevice;
}

// Opens `name` into `file`, closed and reset; false after recording a
// failure.  `again`: the file was opened under this name before.
bool OpenNamed(LineFile& file, const Text& name, bool again) {
  CloseIfOpen(file);
  file.name = name;
  file.state = LineFileState::kClosed;
  ResetReading(file);
  int code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == 0)
    code = again ? os::ReopenForReading(name, handle)
                 : os::OpenForReading(name, handle);
  if (code != 0) {
    RecordFailure(code);
    return false;
  }
  file.handle = handle;
  file.state = LineFileState::kOpenForReading;
  return true;
}

void OpenForReading(LineFile& file, const Text& name) {
  if (file.kept.rereading) {
    file.kept.rereading = false;
    DropCopy(file.kept.copy);
  }
  OpenNamed(file, name, false);
}

void OpenForRereading(LineFile& file, const Text& name) {
  bool first = !file.kept.rereading;
  file.kept.rereading = true;
  if (file.kept.copy.fixed) {
    // Read once at the first open: served without asking the system.
    CloseIfOpen(file);
    file.name = name;
    ResetReading(file);
    file.state = LineFileState::kOpenForReading;
    ServeCopyBytes(file);
    return;
  }
  if (first) DropCopy(file.kept.copy);
  if (!OpenNamed(file, name, !first)) return;
  file.kept.checkAtFetch = true;
  if (first && !os::IdentityOf(file.handle).valid) {
    // Not a regular file: it could not be read from its start again.
    file.kept.checkAtFetch = false;
    bool read = ReadFixedCopy(file);
    os::Close(file.handle);
    file.handle = os::kNoFile;
    if (!read) {
      file.state = LineFileState::kClosed;
      return;
    }
    ServeCopyBytes(file);
  }
}

void ReadLine(LineFile& file, Text& line) {
  line.clear();
  if (file.state != LineFileState::kOpenForReading) {
    RecordFailure(kFileNotOpenForInput);
    return;
  }
  while (FetchIfEmpty(file)) {
    const char* start = file.reading.data + file.reading.pos;
    std::size_t left = file.reading.count - file.reading.pos;
    std::size_t span = LineBreakAt(start, left);
    line.append(start, span);
    file.reading.pos += span;
    if (span == left) continue;  // the line goes on in the next block
    if (start[span] == kSUB) return;  // SUB stays unread
    ++file.reading.pos;
    if (FetchIfEmpty(file) && file.reading.data[file.reading.pos] == kLF)
      ++file.reading.pos;
    return;
  }
}

bool AtEndOfFile(LineFile& file) {
  if (file.state != LineFileState::kOpenForReading) {
    RecordFailure(kFileNotOpenForInput);
    return true;
  }
  if (!FetchIfEmpty(file)) return true;
  return file.reading.data[file.reading.pos] == kSUB;
}

void WriteText(LineFile& file, std::string_view text) {
  OpenConsoleIfClosed(file);
  if (file.state != LineFileState::kOpenForWriting) {
    RecordFailure(kFileNotOpenForOutput);
    return;
  }
  PutBytes(file, text.data(), text.size());
}

void WriteLine(LineFile& file, std::string_view text) {
  WriteText(file, text);
  if (file.state != LineFileState::kOpenForWriting) {
    RecordFailure(file.state == LineFileState::kClosed ? kFileNotOpen
                                                       : kFileNotOpenForOutput);
    return;
  }
  static const char kLineEnd[2] = {kCR, kLF};
  PutBytes(file, kLineEnd, 2);
  if (file.writing.passOnAtLineEnd) PassOn(file);
}

void CloseFile(LineFile& file) {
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
          RecordFailure(code);
          return;  // stays open, its bytes still waiting
        }
        file.writing.count = 0;
      }
      break;
    case LineFileState::kOpenForReading:
      ResetReading(file);
      if (file.handle == os::kNoFile) {  // served by a fixed copy
        file.state = LineFileState::kClosed;
        return;
      }
      break;
  }
  int code = os::Close(file.handle);
  file.handle = os::kNoFile;
  file.state = LineFileState::kClosed;
  if (code != 0) RecordFailure(code);
}

void RenameFile(const Text& from, const Text& to) {
  int code = RefusedNameCode(from);
  if (code == 0) code = RefusedNameCode(to);
  if (code == 0) code = os::RenameNoReplace(from, to);
  if (code != 0) RecordFailure(code);
}

LineFile StandardOutputFile() {
  LineFile console;
  console.isConsole = true;
  return console;
}

KeptCopy* TrustedCopy(LineFile& file) {
  if (file.state != LineFileState::kOpenForReading || !file.kept.servedByCopy ||
      !file.kept.copy.trusted)
    return nullptr;
  return &file.kept.copy;
}

bool WholeInMemory(const LineFile& file, std::string_view& content) {
  if (file.state != LineFileState::kOpenForReading || !file.kept.servedByCopy ||
      !file.kept.copy.whole)
    return false;
  content = std::string_view(file.kept.copy.bytes.data(),
                             file.kept.copy.bytes.size());
  return true;
}

bool KeepIdentityOnly(LineFile& file) {
  if (file.state != LineFileState::kOpenForReading || !file.kept.servedByCopy ||
      !file.kept.copy.whole || file.kept.copy.fixed ||
      file.handle == os::kNoFile)
    return false;
  file.reading.fileOffset = file.reading.pos;
  file.reading.data = nullptr;
  file.reading.pos = 0;
  file.reading.count = 0;
  file.reading.ended = false;
  file.kept.copy.whole = false;
  file.kept.copy.bytes = std::vector<char>();
  return true;
}

bool ReadBytesAt(LineFile& file, std::uint64_t offset, char* buffer,
                 std::size_t capacity, std::size_t& got) {
  int code = os::ReadAt(file.handle, offset, buffer, capacity, got);
  if (code == 0) return true;
  RecordFailure(code);
  return false;
}

}  // namespace konvtal
