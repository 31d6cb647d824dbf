#include "report/messages.h"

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

// The piece of the template line `line` that begins at `at`: a place's
// value, or the text up to the next place or the line's end; `at` moves
// past it.  An empty line is one empty piece.
std::string_view NextPiece(std::string_view line, std::size_t& at,
                           Places places) {
  std::size_t place = PlaceAt(line, at);
  if (place != 0) {
    at += 3;
    return place <= places.size() ? places.begin()[place - 1]
                                  : std::string_view();
  }
  std::size_t start = at;
  do {
    ++at;
  } while (at < line.size() && PlaceAt(line, at) == 0);
  if (at > line.size()) at = line.size();
  return line.substr(start, at - start);
}

// Writes one template line without its line end: every piece but the last
// with WriteText, the last with WriteLine.
void WriteTemplateLine(LineFile& file, std::string_view line, Places places) {
  std::size_t at = 0;
  std::string_view piece = NextPiece(line, at, places);
  while (at < line.size()) {
    WriteText(file, piece);
    piece = NextPiece(line, at, places);
  }
  WriteLine(file, piece);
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

}  // namespace

std::string_view MessageTemplate(Message message) {
  return kDanishMessages[static_cast<std::size_t>(message)].text;
}

__attribute__((noinline)) void WriteMessage(LineFile& file, Message message,
                                            Places places) {
  const void* caller = __builtin_return_address(0);
  std::string_view text = MessageTemplate(message);
  for (std::size_t at = 0; at < text.size();) {
    WriteTemplateLine(file, NextLine(text, at), places);
    TestFailureCodeFor(caller);
  }
}

void WriteTemplate(LineFile& file, std::string_view text, Places places) {
  for (std::size_t at = 0; at < text.size();)
    WriteTemplateLine(file, NextLine(text, at), places);
}

Text RenderMessage(Message message, Places places) {
  std::string_view text = MessageTemplate(message);
  Text rendered;
  for (std::size_t at = 0; at < text.size();) {
    std::string_view line = NextLine(text, at);
    for (std::size_t in = 0; in < line.size();)
      rendered += NextPiece(line, in, places);
    rendered += kLineEnd;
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
