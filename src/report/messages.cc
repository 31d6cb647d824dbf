#include "report/messages.h"

#include <vector>

#include "report/failure.h"
#include "text/line_writing.h"

namespace konvtal {

namespace {

const char kLineEnd[] = "\r\n";

// The number 1 to 9 of the place "{n}" that begins at `at` in `text`, or
// 0 when none begins there.
std::size_t PlaceAt(std::string_view text, std::size_t at) {
  if (at + 3 > text.size() || text[at] != '{' || text[at + 2] != '}' ||
      text[at + 1] < '1' || text[at + 1] > '9')
    return 0;
  return static_cast<std::size_t>(text[at + 1] - '0');
}

// A piece of a template line: a place, or the literal text between places.
struct Piece {
  std::string_view text;  // a literal's bytes
  std::size_t place;      // 1 to 9; 0 for a literal
  bool endsLine;          // the line's last piece
};

// The piece of the template line `line` that begins at `at`; `at` moves
// past it.  An empty line is one empty piece.
Piece NextPiece(std::string_view line, std::size_t& at) {
  std::size_t place = PlaceAt(line, at);
  if (place != 0) {
    at += 3;
    return {std::string_view(), place, at >= line.size()};
  }
  std::size_t start = at;
  // A literal runs to the next place, which begins at a "{".
  for (++at; at < line.size(); ++at) {
    std::size_t brace = line.find('{', at);
    if (brace == std::string_view::npos) {
      at = line.size();
      break;
    }
    at = brace;
    if (PlaceAt(line, at) != 0) break;
  }
  if (at > line.size()) at = line.size();
  return {line.substr(start, at - start), 0, at >= line.size()};
}

std::string_view ValueOf(const Piece& piece, Places places) {
  if (piece.place == 0) return piece.text;
  return piece.place <= places.size() ? places.begin()[piece.place - 1]
                                      : std::string_view();
}

// The line of `text` that begins at `at`, without its CR LF; `at` moves to
// the next line.  A template ends with CR LF.
std::string_view NextLine(std::string_view text, std::size_t& at) {
  std::size_t end = text.find(kLineEnd, at);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(at, end - at);
  at = end + 2;
  return line;
}

std::vector<Piece> cutTemplates[kMessageCount];

// Cuts the template of `message` into `pieces`.
void CutTemplate(Message message, std::vector<Piece>& pieces) {
  std::string_view text = MessageTemplate(message);
  for (std::size_t at = 0; at < text.size();) {
    std::string_view line = NextLine(text, at);
    for (std::size_t in = 0;;) {
      pieces.push_back(NextPiece(line, in));
      if (pieces.back().endsLine) break;
    }
  }
}

// The pieces of `message`'s template, cut at its first use, so that a
// message written again and again (a code not found) looks at no byte of
// its template twice.
inline const std::vector<Piece>& PiecesOf(Message message) {
  std::vector<Piece>& pieces = cutTemplates[static_cast<std::size_t>(message)];
  if (pieces.empty()) CutTemplate(message, pieces);
  return pieces;
}

// Gathers the values of one line's pieces for WriteLineOfPieces, which
// writes them as WriteText of each but the last and WriteLine of the last
// would; a line of more pieces than it holds has its first ones written
// with WriteText.
struct LineGathered {
  static const std::size_t kRoom = 4;
  std::string_view values[kRoom];
  std::size_t count = 0;
};

// Adds the value of `piece`; true when it ended the line, which is then
// written.
bool Gather(LineFile& file, LineGathered& line, const Piece& piece,
            Places places) {
  if (line.count == LineGathered::kRoom) {
    for (std::string_view value : line.values) WriteText(file, value);
    line.count = 0;
  }
  line.values[line.count++] = ValueOf(piece, places);
  if (!piece.endsLine) return false;
  WriteLineOfPieces(file, line.values, line.count);
  line.count = 0;
  return true;
}

}  // namespace

std::string_view MessageTemplate(Message message) {
  return kDanishMessages[static_cast<std::size_t>(message)].text;
}

__attribute__((noinline)) void WriteMessage(LineFile& file, Message message,
                                            Places places) {
  const void* caller = __builtin_return_address(0);
  LineGathered line;
  for (const Piece& piece : PiecesOf(message))
    if (Gather(file, line, piece, places)) TestFailureCodeFor(caller);
}

void WriteTemplate(LineFile& file, std::string_view text, Places places) {
  LineGathered line;
  for (std::size_t at = 0; at < text.size();) {
    std::string_view lineText = NextLine(text, at);
    for (std::size_t in = 0;;)
      if (Gather(file, line, NextPiece(lineText, in), places)) break;
  }
}

Text RenderMessage(Message message, Places places) {
  Text rendered;
  for (const Piece& piece : PiecesOf(message)) {
    rendered += ValueOf(piece, places);
    if (piece.endsLine) rendered += kLineEnd;
  }
  return rendered;
}

const char kFailureReport[] = "Exception {1} in module {2} at {3}.\n{4}{5}\r\n";
const char kInOutErrorKind[] = "EInOutError";
const char kOutOfMemoryKind[] = "EOutOfMemory";
const char kOutOfMemoryMessage[] = "Out of memory";

Text FailureMessage(FailureCode code) {
  switch (code.Number()) {
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "File access denied";
    case kReadBeyondEnd: return "Read beyond end of file";
    case kDiskWriteFull: return "Disk full";
    case kInvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + DecimalText(code.Number());
  }
}

}  // namespace konvtal
