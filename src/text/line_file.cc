#include "text/line_file.h"

#include <cstring>

#include "text/failure_code.h"

namespace {

const char kCR = 13;
const char kLF = 10;
const char kSUB = 26;

// Bytes asked of the system per read.  Nothing outside the layer can see the
// size, so it is chosen for speed.
const std::size_t kReadBlockSize = 64 * 1024;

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
}

// Makes sure a byte is waiting, reading the next block when the last one is
// used up.  False at the physical end or after a failed read.
bool FetchIfEmpty(LineFile& file) {
  if (file.readPos < file.readCount) return true;
  if (file.readEnded) return false;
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

}  // namespace

void OpenForWriting(LineFile& file, const Text& name) {
  CloseIfOpen(file);
  file.name = name;
  file.state = kClosed;
  file.writeCount = 0;
  int code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == 0) code = os::CreateForWriting(name, &handle);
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
  CloseIfOpen(file);
  file.name = name;
  file.state = kClosed;
  ResetReading(file);
  int code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == 0) code = os::OpenForReading(name, &handle);
  if (code != 0) {
    RecordFailure(code);
    return;
  }
  file.handle = handle;
  file.state = kOpenForReading;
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
    // The line ends at the first CR or SUB; look for SUB only before the CR.
    const char* cr = static_cast<const char*>(std::memchr(start, kCR, left));
    std::size_t span = cr ? static_cast<std::size_t>(cr - start) : left;
    const char* sub = static_cast<const char*>(std::memchr(start, kSUB, span));
    if (sub) {
      line.append(start, static_cast<std::size_t>(sub - start));
      file.readPos += static_cast<std::size_t>(sub - start);
      return;  // SUB stays unread
    }
    line.append(start, span);
    file.readPos += span;
    if (cr) {
      ++file.readPos;
      if (FetchIfEmpty(file) && file.readData[file.readPos] == kLF)
        ++file.readPos;
      return;
    }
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
  static LineFile console;
  console.isConsole = true;
  return console;
}
