#include "text/line_reading.h"

#include <algorithm>
#include <cstring>

#include "platform/failure_codes.h"
#include "platform/files.h"
#include "text/file_name.h"
#include "text/line_file_parts.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

// At the first bytes of a file, now at hand, moves past a byte-order mark
// where its first line starts after one; otherwise keeps its bytes.
void StepOverMark(LineCutter& cutter) {
  if (cutter.firstLine == FirstLine::kAtFirstByte) return;  // byte for byte
  cutter.pos = ByteOrderMarkIn(std::string_view(cutter.data, cutter.count));
}

// New bytes at `data`: nothing of them is looked at for a SUB yet.
void ForgetSub(LineCutter& cutter) {
  cutter.noSubBefore = 0;
  cutter.subFound = false;
}

// Bytes looked at for a SUB past the end of the line being cut: a data
// line's SUB test is then one search a few lines long, where a search of
// its own on every line cost as much as the search for its CR, and a
// reader that cuts a few lines only looks this far beyond them.
const std::size_t kSubLookAhead = 4096;

// CutLine's cut of the line at `pos`: its CR found by memchr, a SUB before
// it by the search ahead, made again only once a line ends beyond it.
LineCut CutAtPos(LineCutter& cutter) {
  const char* start = cutter.data + cutter.pos;
  const std::size_t left = cutter.count - cutter.pos;
  const void* cr = std::memchr(start, kCR, left);
  std::size_t end =
      cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start)
         : left;
  const std::size_t endAt = cutter.pos + end;
  if (!cutter.subFound && cutter.noSubBefore < endAt) {
    const std::size_t from = std::max(cutter.noSubBefore, cutter.pos);
    const std::size_t to =
        endAt + std::min(kSubLookAhead, cutter.count - endAt);
    const void* sub = std::memchr(cutter.data + from, kSUB, to - from);
    cutter.subFound = sub != nullptr;
    cutter.noSubBefore =
        sub ? static_cast<std::size_t>(static_cast<const char*>(sub) -
                                       cutter.data)
            : to;
  }
  if (cutter.subFound && cutter.noSubBefore < endAt)
    end = cutter.noSubBefore - cutter.pos;
  return CutLineAt(start, left, end);
}

// Waits for the next block, up to `capacity` bytes, read into the block.
void AskBlock(LineCutter& cutter, std::size_t capacity) {
  std::vector<char>& block = cutter.block;
  if (block.size() < kReadBlockSize) block.resize(kReadBlockSize);
  cutter.piece = PieceStage::kBlock;
  cutter.got = 0;
  cutter.wanted = {block.data(), std::min(capacity, block.size()),
                   cutter.offset};
}

// What the cut asking for bytes has: bytes at hand, none (the end, or a
// failed read), or a piece to wait for.
enum class Bytes { kAtHand, kNone, kWaiting };

// Makes sure a byte is at hand, asking for the next block when the last one
// is used up.
Bytes BytesAtHand(LineCutter& cutter) {
  switch (cutter.piece) {
    case PieceStage::kGave:
      cutter.piece = PieceStage::kNone;
      return Bytes::kAtHand;
    case PieceStage::kGaveNone:
      cutter.piece = PieceStage::kNone;
      return Bytes::kNone;
    case PieceStage::kBlock:
    case PieceStage::kMark:
      return Bytes::kWaiting;
    case PieceStage::kNone:
      break;
  }
  if (cutter.pos < cutter.count) return Bytes::kAtHand;
  if (cutter.ended) return Bytes::kNone;
  std::size_t capacity = cutter.nextRead;
  cutter.nextRead = kReadBlockSize;
  AskBlock(cutter, capacity);
  return Bytes::kWaiting;
}

}  // namespace

void StartCutting(LineCutter& cutter, FirstLine firstLine, std::uint64_t offset,
                  std::size_t firstRead) {
  cutter.firstLine = firstLine;
  cutter.data = nullptr;
  cutter.pos = 0;
  cutter.count = 0;
  cutter.ended = false;
  cutter.offset = offset;
  cutter.nextRead = firstRead;
  cutter.piece = PieceStage::kNone;
  cutter.cut = CutStage::kNone;
  ForgetSub(cutter);
}

void CutWholeBytes(LineCutter& cutter, FirstLine firstLine,
                   std::string_view bytes) {
  StartCutting(cutter, firstLine);
  cutter.data = bytes.data();
  cutter.count = bytes.size();
  cutter.offset = cutter.count;
  cutter.ended = true;
  StepOverMark(cutter);
}

void HandPiece(LineCutter& cutter, std::size_t got, int code) {
  const bool more = cutter.piece == PieceStage::kMark;
  cutter.got += got;
  // The first bytes tell whether a byte-order mark begins the file, however
  // few of them one read hands out: while they cannot tell, more are read
  // after them, until a read gives none.
  if (cutter.offset == 0 &&
      cutter.firstLine == FirstLine::kAfterByteOrderMark && code == 0 &&
      cutter.got > 0 && !(more && got == 0) &&
      MayBeginByteOrderMark(
          std::string_view(cutter.block.data(), cutter.got))) {
    cutter.piece = PieceStage::kMark;
    cutter.wanted = {cutter.block.data() + cutter.got,
                     cutter.block.size() - cutter.got, cutter.got};
    return;
  }
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
  const bool first = cutter.offset == 0;
  cutter.data = cutter.block.data();
  cutter.pos = 0;
  ForgetSub(cutter);
  cutter.count = cutter.got;
  cutter.offset += cutter.got;
  if (code != 0 || cutter.got == 0) {
    cutter.ended = true;
    cutter.piece = PieceStage::kGaveNone;
    return;
  }
  cutter.piece = PieceStage::kGave;
  if (first) {
    StepOverMark(cutter);
    if (cutter.pos == cutter.count)
      AskBlock(cutter, kReadBlockSize);  // the mark alone
  }
}

std::uint64_t NextOffset(const LineCutter& cutter) {
  return cutter.offset - (cutter.count - cutter.pos);
}

bool CutEndTest(LineCutter& cutter, bool& atEnd) {
  switch (BytesAtHand(cutter)) {
    case Bytes::kWaiting:
      return false;
    case Bytes::kNone:
      atEnd = true;
      return true;
    case Bytes::kAtHand:
      break;
  }
  atEnd = cutter.data[cutter.pos] == kSUB;
  return true;
}

bool CutNextLine(LineCutter& cutter, Text& line) {
  if (cutter.cut == CutStage::kNone) {
    line.clear();
    cutter.cut = CutStage::kInLine;
  }
  for (;;) {
    Bytes bytes = BytesAtHand(cutter);
    if (bytes == Bytes::kWaiting) return false;
    if (cutter.cut == CutStage::kAfterCr) {
      if (bytes == Bytes::kAtHand && cutter.data[cutter.pos] == kLF)
        ++cutter.pos;
      break;
    }
    if (bytes == Bytes::kNone) break;
    const char* start = cutter.data + cutter.pos;
    LineCut cut = CutAtPos(cutter);
    line.append(start, cut.span);
    cutter.pos += cut.span + LineEndLength(cut.stop);
    if (cut.stop == LineStop::kBytesEnd) continue;   // it goes on
    if (cut.stop != LineStop::kCrAtBytesEnd) break;  // SUB stays unread
    cutter.cut = CutStage::kAfterCr;
  }
  cutter.cut = CutStage::kNone;
  return true;
}

bool CutLineAtHand(LineCutter& cutter, std::string_view& line) {
  if (cutter.pos >= cutter.count) return false;
  const char* start = cutter.data + cutter.pos;
  LineCut cut = CutAtPos(cutter);
  // A line that may go on, or whose CR may have its LF, in bytes not at
  // hand yet is CutNextLine's; the SUB that ends the bytes begins none.
  if (cut.stop == LineStop::kBytesEnd ||
      cut.stop == LineStop::kCrAtBytesEnd ||
      (cut.stop == LineStop::kSub && cut.span == 0))
    return false;
  line = std::string_view(start, cut.span);
  cutter.pos += cut.span + LineEndLength(cut.stop);
  return true;
}

namespace {

// Reads the piece the lines of `file` wait for, in order from its handle.
void FetchPiece(LineFileParts& parts) {
  LineCutter& cutter = parts.cutter;
  std::size_t got = 0;
  int code =
      os::Read(parts.handle, cutter.wanted.into, cutter.wanted.capacity, got);
  HandPiece(cutter, got, code);
}

}  // namespace

void OpenForReading(LineFile& file, const Text& name) {
  CloseIfOpen(file);
  LineFileParts& parts = Parts(file);
  parts.name = name;
  parts.state = LineFileState::kClosed;
  StartCutting(parts.cutter, FirstLine::kAtFirstByte);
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

void ReadLine(LineFile& file, Text& line) {
  LineFileParts& parts = Parts(file);
  if (parts.state != LineFileState::kOpenForReading) {
    line.clear();
    RecordFailure(kFileNotOpenForInput);
    return;
  }
  while (!CutNextLine(parts.cutter, line)) FetchPiece(parts);
}

bool TakeLineAtHand(LineFile& file, std::string_view& line) {
  LineFileParts& parts = Parts(file);
  return parts.state == LineFileState::kOpenForReading &&
         CutLineAtHand(parts.cutter, line);
}

bool AtEndOfFile(LineFile& file) {
  LineFileParts& parts = Parts(file);
  if (parts.state != LineFileState::kOpenForReading) {
    RecordFailure(kFileNotOpenForInput);
    return true;
  }
  bool atEnd = false;
  while (!CutEndTest(parts.cutter, atEnd)) FetchPiece(parts);
  return atEnd;
}

}  // namespace konvtal
