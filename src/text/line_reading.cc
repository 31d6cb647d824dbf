#include "text/line_reading.h"

#include <algorithm>

#include "platform/failure_codes.h"
#include "text/file_name.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"
#include "names/rereading.h"

namespace konvtal {

namespace {

// Makes sure a byte is waiting, reading the next block when the last one is
// used up.  False at the physical end or after a failed read.
bool FetchIfEmpty(LineFile& file) {
  if (file.reading.pos < file.reading.count) return true;
  switch (file.reading.serving) {
    case Serving::kFirstFetch:
      return FetchFirst(file);
    case Serving::kWholeCopy:
    case Serving::kFixedCopy:
      return false;  // a copy's bytes were all at hand
    case Serving::kFile:
    case Serving::kFileAtOffsets:
      break;
  }
  if (file.reading.ended) return false;
  return FetchBlock(file);
}

// Reads up to `capacity` bytes of the file open in `file`: the next ones,
// or those at `offset` when the open is served at offsets.
int ReadFromFile(const LineFile& file, std::uint64_t offset, char* into,
                 std::size_t capacity, std::size_t& got) {
  if (file.reading.serving == Serving::kFileAtOffsets)
    return os::ReadAt(file.handle, offset, into, capacity, got);
  return os::Read(file.handle, into, capacity, got);
}

}  // namespace

// At the first bytes of a file read again and again (the name file), steps
// over a byte-order mark: it is not part of the first line.
void StepOverMark(LineFile& file) {
  if (file.role == FileRole::kReadOnce) return;  // byte for byte
  file.reading.pos = ByteOrderMarkIn(
      std::string_view(file.reading.data, file.reading.count));
}

void ServeFrom(LineFile& file, Serving serving, std::uint64_t fileOffset) {
  ReadingPart& reading = file.reading;
  reading.serving = serving;
  reading.pos = 0;
  reading.ended = false;
  if (serving == Serving::kWholeCopy || serving == Serving::kFixedCopy) {
    reading.data = file.kept.copy.bytes.data();
    reading.count = file.kept.copy.bytes.size();
    reading.fileOffset = reading.count;
    StepOverMark(file);
    return;
  }
  reading.data = nullptr;
  reading.count = 0;
  reading.fileOffset = fileOffset;
}

bool FetchBlock(LineFile& file, std::size_t capacity) {
  std::vector<char>& buffer = file.reading.buffer;
  if (buffer.size() < kReadBlockSize) buffer.resize(kReadBlockSize);
  std::uint64_t at = file.reading.fileOffset;
  std::size_t got = 0;
  int code = ReadFromFile(file, at, buffer.data(),
                          std::min(capacity, buffer.size()), got);
  // A name file's first bytes tell whether a byte-order mark begins it,
  // however few of them one read hands out.
  bool nameFile = file.role == FileRole::kNameFile;
  while (at == 0 && nameFile && code == 0 && got > 0 &&
         MayBeginByteOrderMark(std::string_view(buffer.data(), got))) {
    std::uint64_t next = got;  // at == 0
    std::size_t more = 0;
    code = ReadFromFile(file, next, buffer.data() + got, buffer.size() - got,
                        more);
    if (more == 0) break;
    got += more;
  }
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
  file.reading.data = buffer.data();
  file.reading.pos = 0;
  file.reading.count = got;
  file.reading.fileOffset += got;
  if (code != 0 || got == 0) {
    file.reading.ended = true;
    return false;
  }
  if (at == 0) {
    StepOverMark(file);
    if (file.reading.pos == got) return FetchBlock(file);  // the mark alone
  }
  return true;
}

bool OpenNamed(LineFile& file, const Text& name, bool again) {
  CloseIfOpen(file);
  file.name = name;
  file.state = LineFileState::kClosed;
  ServeFrom(file, Serving::kFile);
  FailureCode code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == kSucceeded)
    code = FailureCode::FromSystem(
        again ? os::ReopenExisting(name, file.kept.shared, handle)
              : os::OpenExisting(name, handle));
  if (code != kSucceeded) {
    RecordFailure(code);
    return false;
  }
  file.handle = handle;
  file.state = LineFileState::kOpenForReading;
  return true;
}

void OpenForReading(LineFile& file, const Text& name) {
  if (file.role == FileRole::kNameFile) {
    file.role = FileRole::kReadOnce;
    DropCopy(file.kept.copy);
    os::EndSharedReading(file.kept.shared);
  }
  OpenNamed(file, name, false);
}

void ReadLine(LineFile& file, Text& line) {
  line.clear();
  if (file.state != LineFileState::kOpenForReading) {
    RecordFailure(kFileNotOpenForInput);
    return;
  }
  while (FetchIfEmpty(file)) {
    const char* start = file.reading.data + file.reading.pos;
    LineCut cut = CutLine(start, file.reading.count - file.reading.pos);
    line.append(start, cut.span);
    file.reading.pos += cut.span + LineEndLength(cut.stop);
    switch (cut.stop) {
      case LineStop::kBytesEnd:
        continue;  // the line goes on in the next block
      case LineStop::kCrAtBytesEnd:
        if (FetchIfEmpty(file) && file.reading.data[file.reading.pos] == kLF)
          ++file.reading.pos;
        return;
      case LineStop::kCrLf:
      case LineStop::kCr:
      case LineStop::kSub:  // SUB stays unread
        return;
    }
  }
}

bool TakeLineAtHand(LineFile& file, std::string_view& line) {
  ReadingPart& reading = file.reading;
  if (file.state != LineFileState::kOpenForReading ||
      reading.pos >= reading.count)
    return false;
  const char* start = reading.data + reading.pos;
  LineCut cut = CutLine(start, reading.count - reading.pos);
  // A line that may go on, or whose CR may have its LF, in bytes not at
  // hand yet is ReadLine's.
  if (cut.stop == LineStop::kBytesEnd || cut.stop == LineStop::kCrAtBytesEnd)
    return false;
  line = std::string_view(start, cut.span);
  reading.pos += cut.span + LineEndLength(cut.stop);
  return true;
}

bool AtEndOfFile(LineFile& file) {
  if (file.state != LineFileState::kOpenForReading) {
    RecordFailure(kFileNotOpenForInput);
    return true;
  }
  if (!FetchIfEmpty(file)) return true;
  return file.reading.data[file.reading.pos] == kSUB;
}

}  // namespace konvtal
