#include "text/line_file.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/failure_codes.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

const char kCR = 13;
const char kLF = 10;
const char kSUB = 26;

// Bytes asked of the system per read.  Nothing outside the layer can see the
// size, so it is chosen for speed.
const std::size_t kReadBlockSize = std::size_t{64} * 1024;

// Numbers the copies, so that every copy read gets an id of its own.
std::uint64_t lastCopyId = 0;

// Code for a file too large for the memory it may take (Windows'
// ERROR_NOT_ENOUGH_MEMORY).
const int kTooLarge = 8;

// Offset of the first CR or SUB in the `left` bytes at `start`, or `left`.
std::size_t LineBreakAt(const char* start, std::size_t left) {
  const char* cr = static_cast<const char*>(std::memchr(start, kCR, left));
  std::size_t span = cr ? static_cast<std::size_t>(cr - start) : left;
  const char* sub = static_cast<const char*>(std::memchr(start, kSUB, span));
  return sub ? static_cast<std::size_t>(sub - start) : span;
}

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
  if (file.writeCount == 0) return true;
  int code = os::Write(file.handle, file.writeBuffer, file.writeCount);
  file.writeCount = 0;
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
    std::size_t room = kWriteBlockSize - file.writeCount;
    std::size_t part = count < room ? count : room;
    std::memcpy(file.writeBuffer + file.writeCount, bytes, part);
    file.writeCount += part;
    bytes += part;
    count -= part;
    if (file.writeCount == kWriteBlockSize && !PassOn(file)) return;
  }
}

void OpenConsoleIfClosed(LineFile& file) {
  if (!file.isConsole || file.state != kClosed) return;
  os::FileHandle handle;
  if (os::StandardOutput(handle) != 0) return;
  os::FileKind kind = os::KindOf(handle);
  if (kind == os::FileKind::kUnknownKind) return;
  file.handle = handle;
  file.state = kOpenForWriting;
  file.passOnAtLineEnd = kind == os::FileKind::kCharacterDevice;
  file.writeCount = 0;
}

void ResetReading(LineFile& file) {
  file.readData = nullptr;
  file.readPos = 0;
  file.readCount = 0;
  file.readEnded = false;
  file.checkAtFetch = false;
  file.servedByCopy = false;
  file.positional = false;
  file.fileOffset = 0;
}

void ServeCopyBytes(LineFile& file) {
  file.servedByCopy = true;
  file.readData = file.copy.bytes.data();
  file.readPos = 0;
  file.readCount = file.copy.bytes.size();
  file.fileOffset = file.readCount;
  file.readEnded = file.copy.whole;
}

void StartCopy(KeptCopy& copy, const os::FileIdentity& identity) {
  DropCopy(copy);  // the old copy and its index are freed first
  copy.id = ++lastCopyId;
  copy.identity = identity;
  copy.readAt = os::FileClock();
  copy.trusted = TrustedWhenRead(identity, copy.readAt);
}

// Reads the regular file open in `file`, whose size is known, whole into a
// new copy and serves it.  Bytes read are handed out either way, as by a
// block read: a failed read ends the file where it failed.  A copy that
// does not hold exactly the size the file showed is never trusted.
bool FetchWhole(LineFile& file, const os::FileIdentity& identity) {
  KeptCopy& copy = file.copy;
  StartCopy(copy, identity);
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
  return file.readPos < file.readCount;
}

// Reads a file that cannot be read from its start again whole, up to the
// limit of kept content; false after recording a failure.
bool ReadFixedCopy(LineFile& file) {
  KeptCopy& copy = file.copy;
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
  copy.id = ++lastCopyId;
  copy.fixed = true;
  copy.trusted = true;
  copy.whole = true;
  return true;
}

bool FetchBlock(LineFile& file);

// The first fetch after an open of a file read again and again: serve the
// copy when the file still is what it was, else read the file anew.
bool FetchFirst(LineFile& file) {
  file.checkAtFetch = false;
  os::FileIdentity identity = os::IdentityOf(file.handle);
  if (!identity.valid) {
    DropCopy(file.copy);
    return FetchBlock(file);
  }
  file.positional = true;
  KeptCopy& copy = file.copy;
  if (copy.id != 0 && copy.trusted && SameIdentity(copy.identity, identity)) {
    if (copy.whole) {
      ServeCopyBytes(file);
      return file.readPos < file.readCount;
    }
    file.servedByCopy = true;
    return FetchBlock(file);
  }
  if (identity.size <= kKeptContentLimit) return FetchWhole(file, identity);
  // Too large to keep: only what identifies it, for an index over it.
  StartCopy(copy, identity);
  file.servedByCopy = true;
  return FetchBlock(file);
}

// Reads the next block into the read buffer.
bool FetchBlock(LineFile& file) {
  if (file.readBuffer.size() < kReadBlockSize)
    file.readBuffer.resize(kReadBlockSize);
  std::size_t got = 0;
  int code = file.positional
                 ? os::ReadAt(file.handle, file.fileOffset,
                              file.readBuffer.data(), file.readBuffer.size(),
                              got)
                 : os::Read(file.handle, file.readBuffer.data(),
                            file.readBuffer.size(), got);
  if (code != 0) RecordFailure(code);
  file.readData = file.readBuffer.data();
  file.readPos = 0;
  file.readCount = got;
  file.fileOffset += got;
  if (code != 0 || got == 0) {
    file.readEnded = true;
    return false;
  }
  return true;
}

// Makes sure a byte is waiting, reading the next block when the last one is
// used up.  False at the physical end or after a failed read.
bool FetchIfEmpty(LineFile& file) {
  if (file.readPos < file.readCount) return true;
  if (file.readEnded) return false;
  if (file.checkAtFetch) return FetchFirst(file);
  return FetchBlock(file);
}

// Closes whatever is open before a new open, as CloseFile does.
void CloseIfOpen(LineFile& file) {
  if (file.state != kClosed) CloseFile(file);
}

}  // namespace

void OpenForWriting(LineFile& file, const Text& name, os::CreateMode mode) {
  CloseIfOpen(file);
  file.name = name;
  file.state = kClosed;
  file.writeCount = 0;
  int code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == 0) code = os::CreateForWriting(name, mode, handle);
  if (code != 0) {
    RecordFailure(code);
    return;
  }
  os::FileKind kind = os::KindOf(handle);
  if (kind == os::FileKind::kUnknownKind) {
    os::Close(handle);
    RecordFailure(kFileNotOpenForOutput);
    return;
  }
  file.handle = handle;
  file.state = kOpenForWriting;
  file.passOnAtLineEnd = kind == os::FileKind::kCharacterDevice;
}

// Opens `name` into `file`, closed and reset; false after recording a
// failure.  `again`: the file was opened under this name before.
bool OpenNamed(LineFile& file, const Text& name, bool again) {
  CloseIfOpen(file);
  file.name = name;
  file.state = kClosed;
  ResetReading(file);
  int code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == 0)
    code = again ? os::ReopenExisting(name, handle)
                 : os::OpenExisting(name, handle);
  if (code != 0) {
    RecordFailure(code);
    return false;
  }
  file.handle = handle;
  file.state = kOpenForReading;
  return true;
}

void OpenForReading(LineFile& file, const Text& name) {
  if (file.rereading) {
    file.rereading = false;
    DropCopy(file.copy);
  }
  OpenNamed(file, name, false);
}

void OpenForRereading(LineFile& file, const Text& name) {
  bool first = !file.rereading;
  file.rereading = true;
  if (file.copy.fixed) {
    // Read once at the first open: served without asking the system.
    CloseIfOpen(file);
    file.name = name;
    ResetReading(file);
    file.state = kOpenForReading;
    ServeCopyBytes(file);
    return;
  }
  if (first) DropCopy(file.copy);
  if (!OpenNamed(file, name, !first)) return;
  file.checkAtFetch = true;
  if (first && !os::IdentityOf(file.handle).valid) {
    // Not a regular file: it could not be read from its start again.
    file.checkAtFetch = false;
    bool read = ReadFixedCopy(file);
    os::Close(file.handle);
    file.handle = os::kNoFile;
    if (!read) {
      file.state = kClosed;
      return;
    }
    ServeCopyBytes(file);
  }
}

void ReadLine(LineFile& file, Text& line) {
  line.clear();
  if (file.state != kOpenForReading) {
    RecordFailure(kFileNotOpenForInput);
    return;
  }
  while (FetchIfEmpty(file)) {
    const char* start = file.readData + file.readPos;
    std::size_t left = file.readCount - file.readPos;
    std::size_t span = LineBreakAt(start, left);
    line.append(start, span);
    file.readPos += span;
    if (span == left) continue;  // the line goes on in the next block
    if (start[span] == kSUB) return;  // SUB stays unread
    ++file.readPos;
    if (FetchIfEmpty(file) && file.readData[file.readPos] == kLF)
      ++file.readPos;
    return;
  }
}

bool AtEndOfFile(LineFile& file) {
  if (file.state != kOpenForReading) {
    RecordFailure(kFileNotOpenForInput);
    return true;
  }
  if (!FetchIfEmpty(file)) return true;
  return file.readData[file.readPos] == kSUB;
}

void WriteText(LineFile& file, std::string_view text) {
  OpenConsoleIfClosed(file);
  if (file.state != kOpenForWriting) {
    RecordFailure(kFileNotOpenForOutput);
    return;
  }
  PutBytes(file, text.data(), text.size());
}

void WriteLine(LineFile& file, std::string_view text) {
  WriteText(file, text);
  if (file.state != kOpenForWriting) {
    RecordFailure(file.state == kClosed ? kFileNotOpen : kFileNotOpenForOutput);
    return;
  }
  static const char kLineEnd[2] = {kCR, kLF};
  PutBytes(file, kLineEnd, 2);
  if (file.passOnAtLineEnd) PassOn(file);
}

void CloseFile(LineFile& file) {
  if (file.isConsole) {
    if (file.state == kOpenForWriting) PassOn(file);
    file.state = kClosed;
    return;
  }
  switch (file.state) {
    case kClosed:
      RecordFailure(kFileNotOpen);
      return;
    case kOpenForWriting:
      if (file.writeCount > 0) {
        int code = os::Write(file.handle, file.writeBuffer, file.writeCount);
        if (code != 0) {
          RecordFailure(code);
          return;  // stays open, its bytes still waiting
        }
        file.writeCount = 0;
      }
      break;
    case kOpenForReading:
      ResetReading(file);
      if (file.handle == os::kNoFile) {  // served by a fixed copy
        file.state = kClosed;
        return;
      }
      break;
  }
  int code = os::Close(file.handle);
  file.handle = os::kNoFile;
  file.state = kClosed;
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
  if (file.state != kOpenForReading || !file.servedByCopy ||
      !file.copy.trusted)
    return nullptr;
  return &file.copy;
}

bool WholeInMemory(const LineFile& file, std::string_view& content) {
  if (file.state != kOpenForReading || !file.servedByCopy || !file.copy.whole)
    return false;
  content = std::string_view(file.copy.bytes.data(), file.copy.bytes.size());
  return true;
}

bool KeepIdentityOnly(LineFile& file) {
  if (file.state != kOpenForReading || !file.servedByCopy ||
      !file.copy.whole || file.copy.fixed || file.handle == os::kNoFile)
    return false;
  file.fileOffset = file.readPos;
  file.readData = nullptr;
  file.readPos = 0;
  file.readCount = 0;
  file.readEnded = false;
  file.copy.whole = false;
  file.copy.bytes = std::vector<char>();
  return true;
}

bool ReadBytesAt(LineFile& file, std::uint64_t offset, char* buffer,
                 std::size_t capacity, std::size_t& got) {
  int code = os::ReadAt(file.handle, offset, buffer, capacity, got);
  if (code == 0) return true;
  RecordFailure(code);
  return false;
}

bool NextLineIn(std::string_view content, std::size_t& pos,
                std::string_view& line) {
  if (pos >= content.size() || content[pos] == kSUB) return false;
  std::size_t left = content.size() - pos;
  std::size_t span = LineBreakAt(content.data() + pos, left);
  line = content.substr(pos, span);
  pos += span;
  if (span < left && content[pos] == kCR) {
    ++pos;
    if (pos < content.size() && content[pos] == kLF) ++pos;
  }
  return true;
}

}  // namespace konvtal
