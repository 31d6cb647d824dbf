// ParseNameLine on any line: key and name are those the five steps give
// (done with FindText, SubText and TrimLeading), they point into the line,
// the key never holds a blank or "!" nor begins with a byte 0 to 32, and the
// name never begins with a byte 0 to 32 nor holds a "!".
#include <cstddef>
#include <cstdint>

#include "names/name_line.h"
#include "fuzz_support.h"

namespace konvtal {

namespace {

bool Inside(std::string_view part, std::string_view line) {
  return part.empty() || (part.data() >= line.data() &&
                          part.data() + part.size() <= line.data() + line.size());
}

bool BeginsWithControlOrBlank(std::string_view text) {
  return !text.empty() && static_cast<unsigned char>(text[0]) <= 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view line = InputText(data, size);
  NameLineParts parts = ParseNameLine(line);

  Require(Inside(parts.key, line) && Inside(parts.name, line),
          "key and name point into the line");
  Require(parts.key.find(' ') == std::string_view::npos,
          "the key holds no blank");
  Require(parts.key.find('!') == std::string_view::npos,
          "the key holds no \"!\"");
  Require(!BeginsWithControlOrBlank(parts.key),
          "the key never begins with a byte 0 to 32");
  Require(!BeginsWithControlOrBlank(parts.name),
          "the name never begins with a byte 0 to 32");
  Require(parts.name.find('!') == std::string_view::npos,
          "the name holds no \"!\"");
  if (!parts.key.empty() && !parts.name.empty())
    Require(parts.name.data() > parts.key.data() + parts.key.size(),
            "the name stands after the key and its blank");

  RefNameLine ref = RefParseNameLine(Text(line));
  Require(parts.key == ref.key, "the key is the one the five steps give");
  Require(parts.name == ref.name, "the name is the one the five steps give");
  return 0;
}

}  // namespace konvtal
