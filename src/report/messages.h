// Every text the program writes of its own.  Each message is one template
// of whole lines, each ending in CR LF, with places {1} to {9} for the
// names and numbers of the run; a language is one table of templates
// (messages_danish.cc), in Windows-1252 bytes.  The failure report and its
// failure messages are the same in every language.
#ifndef KONVTAL_REPORT_MESSAGES_H_
#define KONVTAL_REPORT_MESSAGES_H_

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "platform/failure_codes.h"
#include "text/line_file.h"
#include "text/text.h"

namespace konvtal {

// The messages, by what they say; the places each template fills are
// listed in order.
enum class Message {
  kUsageLog,       // the seven lines of the usage text for the error log
  kUsageConsole,   // its one line for the console
  kCannotWrite,    // the file's name, upper-cased (also FEJL.LST)
  kCannotRead,     // the file's name, upper-cased
  kCannotRename,   // the file's name, upper-cased
  kCompletion,     // the output's name, the error log's name, both upper-cased
  kMalformedLine,  // the line number, INPUTDATA upper-cased, the line itself
  kNotFound,       // the code, the line number
  kSummary,        // INPUTDATA, INPUTNAVN, OUTPUTFIL, all upper-cased
  kCount
};

const std::size_t kMessageCount = static_cast<std::size_t>(Message::kCount);

struct MessageText {
  Message message;
  const char* text;  // the template
};

// One language: a template for every message, in the order of Message.
typedef std::array<MessageText, kMessageCount> MessageTable;

extern const MessageTable kDanishMessages;

typedef std::initializer_list<std::string_view> Places;

// The template of `message` in the language of the run.
std::string_view MessageTemplate(Message message);

// Writes `message` to `file`: of each line its pieces (the texts between
// places, and the places' values) with WriteText, the last piece with
// WriteLine, and then the failure test, whose report names the place that
// called this.  A place without a value is written as nothing.
void WriteMessage(LineFile& file, Message message, Places places = {});

// The bytes WriteMessage writes for `message` and `places`.
Text RenderMessage(Message message, Places places = {});

// Writes the template `text` as WriteMessage does, without failure tests
// and without taking memory: the failure report.
void WriteTemplate(LineFile& file, std::string_view text, Places places);

// The failure report: the kind, the program's file name, the address, the
// failure message, and "." or nothing.
extern const char kFailureReport[];
extern const char kInOutErrorKind[];      // a failed file or console operation
extern const char kOutOfMemoryKind[];
extern const char kOutOfMemoryMessage[];  // without its final "."

// The failure message for a failure code, without its final ".": one text
// for each code the message table knows, "I/O error " and the code in
// decimal for every other.
Text FailureMessage(FailureCode code);

}  // namespace konvtal

#endif  // KONVTAL_REPORT_MESSAGES_H_
