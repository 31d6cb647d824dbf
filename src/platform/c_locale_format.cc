#include "platform/c_locale_format.h"

#include <cstddef>
#include <vector>

namespace konvtal {

namespace {

// A piece of a date format: a field already in the pattern language, or one
// literal byte.
struct DatePiece {
  bool field;
  std::string text;
};

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes that the pattern language would read as an element.
bool IsPatternLetter(char c) {
  switch (LowerAscii(c)) {
    case 'd': case 'm': case 'y': case 'h': case 'n': case 's':
    case 't': case 'c': case 'a': case 'g': case 'e':
      return true;
    default:
      return false;
  }
}

void AddField(std::vector<DatePiece>& pieces, const char* text) {
  pieces.push_back(DatePiece{true, text});
}

void AddLiteral(std::vector<DatePiece>& pieces, char byte) {
  pieces.push_back(DatePiece{false, std::string(1, byte)});
}

// One conversion of a date format.  `unpadded` is set by the flags - and _:
// the pattern language has no blank padding, so both drop the zero.
bool AddDateConversion(char conversion, bool unpadded,
                       std::vector<DatePiece>& pieces) {
  switch (conversion) {
    case 'd': AddField(pieces, unpadded ? "d" : "dd"); return true;
    case 'e': AddField(pieces, "d"); return true;
    case 'm': AddField(pieces, unpadded ? "m" : "mm"); return true;
    case 'y': AddField(pieces, "yy"); return true;
    case 'Y': AddField(pieces, "yyyy"); return true;
    case 'b':
    case 'h': AddField(pieces, "mmm"); return true;
    case 'B': AddField(pieces, "mmmm"); return true;
    case 'a': AddField(pieces, "ddd"); return true;
    case 'A': AddField(pieces, "dddd"); return true;
    case 'D':  // %m/%d/%y
      AddField(pieces, "mm");
      AddLiteral(pieces, '/');
      AddField(pieces, "dd");
      AddLiteral(pieces, '/');
      AddField(pieces, "yy");
      return true;
    case 'F':  // %Y-%m-%d
      AddField(pieces, "yyyy");
      AddLiteral(pieces, '-');
      AddField(pieces, "mm");
      AddLiteral(pieces, '-');
      AddField(pieces, "dd");
      return true;
    case '%': AddLiteral(pieces, '%'); return true;
    default: return false;
  }
}

// The flags the program knows (- and _ drop the padding, 0 keeps it) and the
// modifier O (other digits: the program writes Western ones).  Leaves `at`
// on the conversion byte; false when nothing follows.
bool SkipFlags(const std::string& format, std::size_t& at, bool& unpadded) {
  unpadded = false;
  while (at < format.size()) {
    char byte = format[at];
    if (byte == '-' || byte == '_')
      unpadded = true;
    else if (byte == '0')
      unpadded = false;
    else if (byte != 'O')
      return true;
    ++at;
  }
  return false;
}

// The separator must be a whole character: a byte of a multi-byte
// character does not count.
bool IsOneByteCharacter(char byte) {
  return static_cast<unsigned char>(byte) < 0x80;
}

char FirstSeparator(const std::vector<DatePiece>& pieces) {
  bool fieldBefore = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].field) {
      fieldBefore = true;
      continue;
    }
    if (!fieldBefore) continue;
    for (std::size_t j = i + 1; j < pieces.size(); ++j) {
      if (pieces[j].field)
        return IsOneByteCharacter(pieces[i].text[0]) ? pieces[i].text[0] : '\0';
    }
    return 0;
  }
  return 0;
}

// A literal byte as the pattern language keeps it literal.  "/" stands for
// the date separator and ":" for the time separator, so they are quoted
// unless they mean just that.
std::string LiteralInPattern(char byte, char separator) {
  if (byte == '\'') return "\"'\"";
  if (byte == '"') return "'\"'";
  if (IsPatternLetter(byte) || byte == ':' ||
      (byte == '/' && separator != '/'))
    return std::string("'") + byte + "'";
  return std::string(1, byte);
}

}  // namespace

bool DatePatternFromCFormat(const std::string& format, std::string& pattern,
                            char& separator) {
  std::vector<DatePiece> pieces;
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%') {
      AddLiteral(pieces, format[at]);
      continue;
    }
    ++at;
    bool unpadded = false;
    if (!SkipFlags(format, at, unpadded)) return false;
    if (!AddDateConversion(format[at], unpadded, pieces)) return false;
  }
  char found = FirstSeparator(pieces);
  std::string text;
  for (const DatePiece& piece : pieces) {
    if (!piece.field) {
      text += LiteralInPattern(piece.text[0], found);
      continue;
    }
    // Two fields of one letter side by side would read as one longer run:
    // an empty quote keeps them apart.
    if (!text.empty() && text.back() == piece.text[0]) text += "''";
    text += piece.text;
  }
  pattern = text;
  separator = found;
  return true;
}

namespace {

enum class TimePieceKind { kHour, kDesignator, kOther, kLiteral };

struct TimePiece {
  TimePieceKind kind;
  bool twentyFourHour;
  bool leadingZero;
  char byte;  // kLiteral
};

void AddTimePiece(std::vector<TimePiece>& pieces, TimePieceKind kind,
                  bool twentyFourHour = false, bool leadingZero = false,
                  char byte = 0) {
  pieces.push_back(TimePiece{kind, twentyFourHour, leadingZero, byte});
}

// One conversion of a time format; conversions that show neither the hour
// nor the designator count only as something that is not a literal byte.
void AddTimeConversion(char conversion, bool unpadded,
                       std::vector<TimePiece>& pieces) {
  switch (conversion) {
    case 'H':
      AddTimePiece(pieces, TimePieceKind::kHour, true, !unpadded);
      break;
    case 'k': AddTimePiece(pieces, TimePieceKind::kHour, true, false); break;
    case 'I':
      AddTimePiece(pieces, TimePieceKind::kHour, false, !unpadded);
      break;
    case 'l': AddTimePiece(pieces, TimePieceKind::kHour, false, false); break;
    case 'p':
    case 'P': AddTimePiece(pieces, TimePieceKind::kDesignator); break;
    case 'R':  // %H:%M
    case 'T':  // %H:%M:%S
      AddTimePiece(pieces, TimePieceKind::kHour, true, true);
      AddTimePiece(pieces, TimePieceKind::kLiteral, false, false, ':');
      AddTimePiece(pieces, TimePieceKind::kOther);
      if (conversion == 'T') {
        AddTimePiece(pieces, TimePieceKind::kLiteral, false, false, ':');
        AddTimePiece(pieces, TimePieceKind::kOther);
      }
      break;
    case 'r':  // %I:%M:%S %p
      AddTimePiece(pieces, TimePieceKind::kHour, false, true);
      AddTimePiece(pieces, TimePieceKind::kLiteral, false, false, ':');
      AddTimePiece(pieces, TimePieceKind::kOther);
      AddTimePiece(pieces, TimePieceKind::kLiteral, false, false, ':');
      AddTimePiece(pieces, TimePieceKind::kOther);
      AddTimePiece(pieces, TimePieceKind::kLiteral, false, false, ' ');
      AddTimePiece(pieces, TimePieceKind::kDesignator);
      break;
    case '%':
      AddTimePiece(pieces, TimePieceKind::kLiteral, false, false, '%');
      break;
    default: AddTimePiece(pieces, TimePieceKind::kOther); break;
  }
}

}  // namespace

bool TimeSettingsFromCFormat(const std::string& format, CTimeSettings& out) {
  std::vector<TimePiece> pieces;
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%') {
      AddTimePiece(pieces, TimePieceKind::kLiteral, false, false, format[at]);
      continue;
    }
    ++at;
    bool unpadded = false;
    if (!SkipFlags(format, at, unpadded)) break;
    AddTimeConversion(format[at], unpadded, pieces);
  }
  bool designatorSeen = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].kind == TimePieceKind::kDesignator) designatorSeen = true;
    if (pieces[i].kind != TimePieceKind::kHour) continue;
    out.twentyFourHour = pieces[i].twentyFourHour;
    out.hourLeadingZero = pieces[i].leadingZero;
    out.designatorFirst = designatorSeen;
    out.separator = 0;
    if (i + 1 < pieces.size() &&
        pieces[i + 1].kind == TimePieceKind::kLiteral &&
        IsOneByteCharacter(pieces[i + 1].byte))
      out.separator = pieces[i + 1].byte;
    return true;
  }
  return false;
}

}  // namespace konvtal
