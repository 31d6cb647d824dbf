// A name line: a key, blanks and a mnemonic name, and an optional comment
// from the first "!" on.  The rule is written once, in PlaceKey; the
// parsers of a whole line (ParseNameLine), of a line cut out of a file's
// bytes (CutKeyedLine) and the search mark of a key (KeyMark) are made
// from it.
#ifndef KONVTAL_NAMES_NAME_LINE_H_
#define KONVTAL_NAMES_NAME_LINE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "text/line_rule.h"
#include "text/text.h"

namespace konvtal {

// The byte that ends a key (a blank, byte 32 only), and the one that starts
// the comment.
const char kKeyEnd = ' ';
const char kCommentStart = '!';

// Where the key of a line lies, from its first byte.
struct KeyPlace {
  std::size_t keyStart;  // past the leading bytes 0 to 32 (TrimLeadingView)
  std::size_t keyEnd;    // where the key's scan stopped: at the kKeyEnd
                         // that ends it, a kCommentStart, the line's end
  bool keyed;            // a kKeyEnd ends the key: the line has a key
};

// How the bytes given to PlaceKey end: as a whole line (CR and SUB are
// bytes of it), or where the line rule (line_rule.h) ends the first line
// of bytes not yet cut into lines.
enum class LineBytes { kWholeLine, kUncut };

// The name-line rule: the comment is cut off, the leading bytes 0 to 32
// dropped, and the key runs to the first blank; a line without a blank
// before its comment and its end has the empty key and is all name.  So a
// key never holds a blank or a "!", and the scan stops at either.
inline KeyPlace PlaceKey(const char* start, std::size_t left, LineBytes bytes) {
  const bool uncut = bytes == LineBytes::kUncut;
  std::size_t at = 0;
  while (at < left && static_cast<unsigned char>(start[at]) <= 32 &&
         !(uncut && (start[at] == kCR || start[at] == kSUB)))
    ++at;
  const std::size_t keyStart = at;
  // Eight bytes at a time: the key's end is a few bytes on.
  at += uncut ? FirstOf<kKeyEnd, kCommentStart, kCR, kSUB>(start + at,
                                                           left - at)
              : FirstOf<kKeyEnd, kCommentStart>(start + at, left - at);
  return KeyPlace{keyStart, at, at < left && start[at] == kKeyEnd};
}

// The name of a line, `line` without its line end, whose key PlaceKey
// placed: from the key's end on (from the first byte when it has none), up
// to the comment, without leading bytes 0 to 32.
inline std::string_view NameAfterKey(std::string_view line,
                                     const KeyPlace& place) {
  std::string_view rest = line.substr(place.keyed ? place.keyEnd : 0);
  return TrimLeadingView(rest.substr(0, rest.find(kCommentStart)));
}

// A line of a name file cut by the line rule (line_rule.h), with the place
// of its key as ParseNameLine finds it.
struct KeyedLine {
  LineCut cut;           // of the line at `start`
  KeyPlace place;        // from the line's first byte
  std::string_view key;  // into the line; empty when it has none
};

// Cuts the line at `start`, `left` bytes at hand, and finds its key.  The
// name-line rule over bytes not yet cut into lines, and the line rule from
// the same first byte: neither scan waits for the other.  Both stop at the
// line's end, which the key's scan never passes.
inline KeyedLine CutKeyedLine(const char* start, std::size_t left) {
  KeyedLine keyed;
  keyed.place = PlaceKey(start, left, LineBytes::kUncut);
  if (keyed.place.keyed)
    keyed.key = std::string_view(start + keyed.place.keyStart,
                                 keyed.place.keyEnd - keyed.place.keyStart);
  keyed.cut = CutShortLine(start, left);
  return keyed;
}

struct NameLineParts {
  std::string_view key;   // empty when the line holds no blank
  std::string_view name;  // trailing blanks kept
};

// Cuts the comment, drops leading bytes 0 to 32, and splits at the first
// blank (byte 32 only).  The parts point into `line`.
NameLineParts ParseNameLine(std::string_view line);

// Bytes that every line whose key ParseNameLine finds to be `code` (not
// empty) holds: the code and the blank that ends the key.  A search for
// them passes over no such line.
std::string KeyMark(std::string_view code);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_NAME_LINE_H_
