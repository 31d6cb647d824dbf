#include "text/line_reading.h"

#include <algorithm>

#include "platform/failure_codes.h"
#include "text/file_name.h"
#include "text/line_file_parts.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

// Reads up to `capacity` bytes of the file open in `file`: the next ones,
// or those at `offset` when the open is served at offsets.
int ReadFromFile(const LineFileParts& parts, std::uint64_t offset, char* into,
                 std::size_t capacity, std::size_t& got) {
  if (parts.reading.serving == Serving::kFileAtOffsets)
    return os::ReadAt(parts.handle, offset, into, capacity, got);
  return os::Read(parts.handle, into, capacity, got);
}

// At the first bytes of a file, now at hand, moves past a byte-order mark
// where its first line starts after one; otherwise keeps its bytes.
void StepOverMark(ReadingPart& reading) {
  if (reading.firstLine == FirstLine::kAtFirstByte) return;  // byte for byte
  reading.pos = ByteOrderMarkIn(std::string_view(reading.data, reading.count));
}

// Reads the next block, up to `capacity` bytes, into the read buffer; false
// at the physical end or after a failed read (recorded), which ends reading.
bool FetchBlock(LineFile& file, std::size_t capacity) {
  LineFileParts& parts = Parts(file);
  ReadingPart& reading = parts.reading;
  std::vector<char>& buffer = reading.buffer;
  if (buffer.size() < kReadBlockSize) buffer.resize(kReadBlockSize);
  std::uint64_t at = reading.fileOffset;
  std::size_t got = 0;
  int code = ReadFromFile(parts, at, buffer.data(),
                          std::min(capacity, buffer.size()), got);
  // The first bytes tell whether a byte-order mark begins the file, however
  // few of them one read hands out.
  bool markCounts = reading.firstLine == FirstLine::kAfterByteOrderMark;
  while (at == 0 && markCounts && code == 0 && got > 0 &&
         MayBeginByteOrderMark(std::string_view(buffer.data(), got))) {
    std::uint64_t next = got;  // at == 0
    std::size_t more = 0;
    code = ReadFromFile(parts, next, buffer.data() + got, buffer.size() - got,
                        more);
    if (more == 0) break;
    got += more;
  }
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
  reading.data = buffer.data();
  reading.pos = 0;
  reading.count = got;
  reading.fileOffset += got;
  if (code != 0 || got == 0) {
    reading.ended = true;
    return false;
  }
  if (at == 0) {
    StepOverMark(reading);
    if (reading.pos == got)
      return FetchBlock(file, kReadBlockSize);  // the mark alone
  }
  return true;
}

// Makes sure a byte is waiting, reading the next block when the last one is
// used up.  False at the physical end or after a failed read.
bool FetchIfEmpty(LineFile& file) {
  ReadingPart& reading = Parts(file).reading;
  if (reading.pos < reading.count) return true;
  if (reading.serving == Serving::kMemory) return false;  // all at hand
  if (reading.ended) return false;
  std::size_t capacity = reading.nextRead;
  reading.nextRead = kReadBlockSize;
  return FetchBlock(file, capacity);
}

}  // namespace

void OpenForReading(LineFile& file, const Text& name, FirstLine firstLine) {
  CloseIfOpen(file);
  LineFileParts& parts = Parts(file);
  parts.name = name;
  parts.state = LineFileState::kClosed;
  parts.ownsHandle = true;
  parts.reading.firstLine = firstLine;
  ServeFrom(file, Serving::kFile);
  FailureCode code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == kSucceeded)
    code = FailureCode::FromSystem(os::OpenExisting(name, handle));
  if (code != kSucceeded) {
    RecordFailure(code);
    return;
  }
  parts.handle = handle;
  parts.state = LineFileState::kOpenForReading;
}

void ServeFrom(LineFile& file, Serving serving, std::uint64_t fileOffset,
               std::size_t nextRead, std::string_view bytes) {
  ReadingPart& reading = Parts(file).reading;
  reading.serving = serving;
  reading.pos = 0;
  reading.ended = false;
  reading.nextRead = nextRead;
  if (serving == Serving::kMemory) {
    reading.data = bytes.data();
    reading.count = bytes.size();
    reading.fileOffset = reading.count;
    StepOverMark(reading);
    return;
  }
  reading.data = nullptr;
  reading.count = 0;
  reading.fileOffset = fileOffset;
}

void OpenOnLentHandle(LineFile& file, const Text& name, os::FileHandle handle,
                      FirstLine firstLine) {
  CloseIfOpen(file);
  LineFileParts& parts = Parts(file);
  parts.name = name;
  parts.reading.firstLine = firstLine;
  ServeFrom(file, Serving::kFile);
  parts.handle = handle;
  parts.ownsHandle = false;
  parts.state = LineFileState::kOpenForReading;
}

void ReadInOrder(LineFile& file) { ServeFrom(file, Serving::kFile); }

void ReadAtOffsets(LineFile& file, std::uint64_t offset,
                   std::size_t firstRead) {
  ServeFrom(file, Serving::kFileAtOffsets, offset, firstRead);
}

void ReadFromMemory(LineFile& file, std::string_view bytes) {
  ServeFrom(file, Serving::kMemory, 0, kReadBlockSize, bytes);
}

std::uint64_t ReadingOffset(const LineFile& file) {
  const ReadingPart& reading = Parts(file).reading;
  return reading.fileOffset - (reading.count - reading.pos);
}

void ReadLine(LineFile& file, Text& line) {
  line.clear();
  if (Parts(file).state != LineFileState::kOpenForReading) {
    RecordFailure(kFileNotOpenForInput);
    return;
  }
  ReadingPart& reading = Parts(file).reading;
  while (FetchIfEmpty(file)) {
    const char* start = reading.data + reading.pos;
    LineCut cut = CutLine(start, reading.count - reading.pos);
    line.append(start, cut.span);
    reading.pos += cut.span + LineEndLength(cut.stop);
    switch (cut.stop) {
      case LineStop::kBytesEnd:
        continue;  // the line goes on in the next block
      case LineStop::kCrAtBytesEnd:
        if (FetchIfEmpty(file) && reading.data[reading.pos] == kLF)
          ++reading.pos;
        return;
      case LineStop::kCrLf:
      case LineStop::kCr:
      case LineStop::kSub:  // SUB stays unread
        return;
    }
  }
}

bool TakeLineAtHand(LineFile& file, std::string_view& line) {
  ReadingPart& reading = Parts(file).reading;
  if (Parts(file).state != LineFileState::kOpenForReading ||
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
  if (Parts(file).state != LineFileState::kOpenForReading) {
    RecordFailure(kFileNotOpenForInput);
    return true;
  }
  if (!FetchIfEmpty(file)) return true;
  const ReadingPart& reading = Parts(file).reading;
  return reading.data[reading.pos] == kSUB;
}

}  // namespace konvtal
