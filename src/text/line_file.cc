#include "text/line_file.h"

#include <cstring>

#include "text/failure_code.h"

namespace {

const char kCR = 13;
const char kLF = 10;
const char kSUB = 26;

// Bytes asked of the system per read.  Nothing outside the layer can see the
// size, so it is chosen for speed.
const std::size_t kReadBlockSize = std::size_t{64} * 1024;

// The content of the file most recently read whole on a reopen.
struct KeptFile {
  os::FileIdentity identity = {false, 0, 0, 0, 0};
  std::shared_ptr<const std::vector<char>> bytes;
  std::uint64_t id = 0;
};
KeptFile kept;
std::uint64_t lastContentId = 0;

bool SameContent(const os::FileIdentity& a, const os::FileIdentity& b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode &&
         a.size == b.size && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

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
  if (name.empty()) return 2;
  if (name.size() > kMaxNameLength) return 3;
  if (name.find('\0') != Text::npos) return 3;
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
  if (os::StandardOutput(&handle) != 0) return;
  os::FileKind kind = os::KindOf(handle);
  if (kind == os::kUnknownKind) return;
  file.handle = handle;
  file.state = kOpenForWriting;
  file.passOnAtLineEnd = kind == os::kCharacterDevice;
  file.writeCount = 0;
}

void ResetReading(LineFile& file) {
  file.readData = nullptr;
  file.readPos = 0;
  file.readCount = 0;
  file.readEnded = false;
  file.keepContent = false;
  file.contentId = 0;
  file.keptBytes.reset();
}

void ServeKeptContent(LineFile& file) {
  file.keptBytes = kept.bytes;
  file.readData = kept.bytes->data();
  file.readPos = 0;
  file.readCount = kept.bytes->size();
  file.readEnded = true;
  file.contentId = kept.id;
}

// Reads the whole file, whose size is known, and keeps it when it still is
// the file it was when opened.  Bytes read are handed out either way, as
// by a block read: a failed read ends the file where it failed.
bool FetchAndKeep(LineFile& file) {
  file.keepContent = false;
  kept = KeptFile();  // the content it replaces is freed first
  std::size_t size = static_cast<std::size_t>(file.identity.size);
  file.readBuffer.resize(size + 1);  // one more, to see the end
  std::size_t total = 0;
  int code = 0;
  for (;;) {
    std::size_t got = 0;
    code = os::Read(file.handle, file.readBuffer.data() + total,
                    size + 1 - total, &got);
    total += got;
    if (code != 0 || got == 0) {
      file.readEnded = true;
      break;
    }
    if (total == size + 1) break;
  }
  if (code != 0) RecordFailure(code);
  file.readData = file.readBuffer.data();
  file.readPos = 0;
  file.readCount = total;
  if (code == 0 && total == size && file.readEnded &&
      SameContent(os::IdentityOf(file.handle), file.identity)) {
    file.readBuffer.resize(size);
    kept.identity = file.identity;
    kept.bytes = std::make_shared<const std::vector<char>>(
        std::move(file.readBuffer));
    kept.id = ++lastContentId;
    file.readBuffer = std::vector<char>();
    ServeKeptContent(file);
  }
  return file.readPos < file.readCount;
}

// Makes sure a byte is waiting, reading the next block when the last one is
// used up.  False at the physical end or after a failed read.
bool FetchIfEmpty(LineFile& file) {
  if (file.readPos < file.readCount) return true;
  if (file.readEnded) return false;
  if (file.keepContent) return FetchAndKeep(file);
  if (file.readBuffer.size() < kReadBlockSize)
    file.readBuffer.resize(kReadBlockSize);
  std::size_t got = 0;
  int code = os::Read(file.handle, file.readBuffer.data(),
                      file.readBuffer.size(), &got);
  if (code != 0) RecordFailure(code);
  file.readData = file.readBuffer.data();
  file.readPos = 0;
  file.readCount = got;
  if (code != 0 || got == 0) {
    file.readEnded = true;
    return false;
  }
  return true;
}

// Closes whatever is open before a new open, as CloseFile does.
void CloseIfOpen(LineFile& file) {
  if (file.state != kClosed) CloseFile(file);
}

LineFile NewConsole() {
  LineFile console;
  console.isConsole = true;
  return console;
}

}  // namespace

void OpenForWriting(LineFile& file, const Text& name, os::CreateMode mode) {
  CloseIfOpen(file);
  file.name = name;
  file.state = kClosed;
  file.writeCount = 0;
  int code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == 0) code = os::CreateForWriting(name, mode, &handle);
  if (code != 0) {
    RecordFailure(code);
    return;
  }
  os::FileKind kind = os::KindOf(handle);
  if (kind == os::kUnknownKind) {
    os::Close(handle);
    RecordFailure(105);
    return;
  }
  file.handle = handle;
  file.state = kOpenForWriting;
  file.passOnAtLineEnd = kind == os::kCharacterDevice;
}

void OpenForReading(LineFile& file, const Text& name) {
  bool reopening = file.state == kOpenForReading;
  CloseIfOpen(file);
  file.name = name;
  file.state = kClosed;
  ResetReading(file);
  int code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == 0) code = os::OpenForReading(name, &handle, &file.identity);
  if (code != 0) {
    RecordFailure(code);
    return;
  }
  file.handle = handle;
  file.state = kOpenForReading;
  if (!reopening) return;
  // A file read again from its start: serve it from memory while it is
  // unchanged, or read it whole at the first fetch to keep it.
  if (kept.bytes && SameContent(file.identity, kept.identity))
    ServeKeptContent(file);
  else
    file.keepContent = file.identity.valid &&
                       file.identity.size <= kKeptContentLimit;
}

void ReadLine(LineFile& file, Text& line) {
  line.clear();
  if (file.state != kOpenForReading) {
    RecordFailure(104);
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
    RecordFailure(104);
    return true;
  }
  if (!FetchIfEmpty(file)) return true;
  return file.readData[file.readPos] == kSUB;
}

void WriteText(LineFile& file, std::string_view text) {
  OpenConsoleIfClosed(file);
  if (file.state != kOpenForWriting) {
    RecordFailure(105);
    return;
  }
  PutBytes(file, text.data(), text.size());
}

void WriteLine(LineFile& file, std::string_view text) {
  WriteText(file, text);
  if (file.state != kOpenForWriting) {
    RecordFailure(file.state == kClosed ? 103 : 105);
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
      RecordFailure(103);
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

LineFile& Console() {
  static LineFile console = NewConsole();
  return console;
}

std::uint64_t KeptContentId(const LineFile& file) {
  return file.state == kOpenForReading ? file.contentId : 0;
}

std::string_view KeptContent(const LineFile& file) {
  if (KeptContentId(file) == 0) return std::string_view();
  return std::string_view(file.keptBytes->data(), file.keptBytes->size());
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
