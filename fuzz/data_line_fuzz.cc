// SplitDataLine on any line: the parts are those the rules give (found
// with FindText, cut with SubText), they point into the line, head ends
// with "> ", tail starts with " '", and when " '" begins after "> " ends the
// three parts rebuild the line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/data_line.h"
#include "fuzz_support.h"

namespace konvtal {

namespace {

bool Inside(std::string_view part, std::string_view line) {
  return part.empty() || (part.data() >= line.data() &&
                          part.data() + part.size() <= line.data() + line.size());
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view input = InputText(data, size);
  // A line as ReadLine gives it holds no CR and no SUB, but the split
  // itself must take any bytes.
  DataLineParts parts = SplitDataLine(input);
  Text line(input);
  std::size_t p = line.find("> ");
  std::size_t q = line.find(" '");
  bool missing = p == std::string::npos || q == std::string::npos;

  Require(parts.malformed == (!line.empty() && missing),
          "malformed exactly when not empty and a marker is missing");
  Require(Inside(parts.head, input) && Inside(parts.code, input) &&
              Inside(parts.tail, input),
          "the parts point into the line");
  if (parts.malformed || line.empty()) {
    Require(parts.head.empty() && parts.code.empty() && parts.tail.empty(),
            "a malformed or empty line has empty parts");
    return 0;
  }

  RefDataLine ref = RefSplitDataLine(line);
  Require(!ref.malformed, "the rules do not find the line malformed");
  Require(parts.head == ref.head && parts.code == ref.code &&
              parts.tail == ref.tail,
          "head, code and tail are those the rules give");

  Require(parts.head.size() >= 2 &&
              parts.head.substr(parts.head.size() - 2) == "> " &&
              parts.head.data() == input.data(),
          "head is the start of the line up to and including the first \"> \"");
  Require(parts.head.size() == p + 2, "head ends at the first \"> \"");
  Require(StartsWith(parts.tail, " '") &&
              parts.tail.data() + parts.tail.size() == input.data() + size &&
              parts.tail.size() == size - q,
          "tail runs from the first \" '\" to the end of the line");
  if (q >= p + 2) {
    Require(std::string(parts.head) + std::string(parts.code) +
                    std::string(parts.tail) ==
                line,
            "head + code + tail rebuild the line when \" '\" begins after "
            "\"> \" ends");
    Require(parts.code.find(" '") == std::string_view::npos,
            "the code holds no \" '\"");
  } else {
    Require(parts.code.empty(), "the code is empty when the markers overlap");
  }
  return 0;
}

}  // namespace konvtal
