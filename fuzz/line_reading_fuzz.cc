// Line reading from any bytes.  The first byte of the input is the most
// bytes one read of the system hands out (0: no limit); the rest is the
// file.  The lines NextLineIn finds in the bytes hold no CR and no SUB,
// and joined with the line ends it passed over they rebuild the bytes
// before the first SUB; a LineFile on a file of those bytes reads the same
// lines, read by blocks, read whole into a copy, and read again by a
// reopen (which, as for a name file, steps over a byte-order mark at its
// start), and stays at the end once there; taken in place where they lie
// whole among the bytes at hand, read by ReadLine elsewhere, they are the
// same lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "names/name_file.h"
#include "text/line_reading.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

// Every line of the open `file`, a LineFile or a NameFile, by ReadLine, or
// with `inPlace` as the conversion pass reads them: in place where a line
// is at hand, with no end test before it, otherwise after the end test.
// `most` lines at most: more would be lines that never end.
template <typename File>
std::vector<std::string> ReadAll(File& file, std::size_t most,
                                 bool inPlace = false) {
  std::vector<std::string> lines;
  Text line = "left from before";
  std::string_view view;
  while (lines.size() <= most) {
    if (inPlace && TakeLineAtHand(file, view)) {
      lines.emplace_back(view);
      continue;
    }
    if (AtEndOfFile(file)) break;
    ReadLine(file, line);
    lines.push_back(line);
  }
  Require(TakeFailureCode() == kSucceeded, "reading a file records no failure");
  Require(AtEndOfFile(file), "the end stays the end");
  ReadLine(file, line);
  Require(line.empty(), "a line read at the end is empty");
  Require(AtEndOfFile(file), "a read at the end leaves the end");
  Require(TakeFailureCode() == kSucceeded, "the end records no failure");
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  std::size_t readLimit = data[0];
  std::string_view content = InputText(data + 1, size - 1);

  std::vector<std::string> inMemory;
  std::string rebuilt;
  std::size_t pos = 0;
  std::string_view line;
  while (NextLineIn(content, pos, line)) {
    std::size_t start = rebuilt.size();
    Require(line.data() == content.data() + start,
            "a line starts where the one before it ended");
    Require(line.find('\r') == std::string_view::npos, "no line holds CR");
    Require(line.find(kSUB) == std::string_view::npos, "no line holds SUB");
    std::string_view end = content.substr(start + line.size(),
                                          pos - start - line.size());
    Require(end == "\r\n" || end == "\r" || end.empty(),
            "a line ends in CR LF, CR or nothing");
    std::string_view next = content.substr(pos, 1);
    if (end == "\r") Require(next != "\n", "a CR before an LF takes the LF");
    if (end.empty())
      Require(next.empty() || next[0] == kSUB,
              "only the end of the bytes or SUB ends a line without a CR");
    rebuilt.append(line.data(), line.size());
    rebuilt.append(end.data(), end.size());
    inMemory.emplace_back(line);
    Require(inMemory.size() <= content.size(), "the lines come to an end");
  }
  std::string_view beforeSub = content.substr(0, content.find(kSUB));
  Require(rebuilt == beforeSub,
          "the lines with their ends rebuild the bytes before the first SUB");

  PutScratchFile("in", content);
  LimitReads(readLimit);
  const Text name = ScratchPath("in");
  LineFile file;
  OpenForReading(file, name);
  Require(TakeFailureCode() == kSucceeded, "the file opens");
  Require(ReadAll(file, content.size()) == inMemory,
          "a LineFile reads the lines NextLineIn finds");
  OpenForReading(file, name);
  Require(TakeFailureCode() == kSucceeded, "the file opens once more");
  Require(ReadAll(file, content.size(), true) == inMemory,
          "lines taken in place are the lines ReadLine reads");
  // Read again and again, as the name file is, a byte-order mark that
  // begins the bytes is not part of the first line.
  std::vector<std::string> asNames;
  pos = ByteOrderMarkIn(content);
  while (NextLineIn(content, pos, line)) asNames.emplace_back(line);
  CloseFile(file);
  Require(TakeFailureCode() == kSucceeded, "the file closes");
  NameFile names;
  OpenForRereading(names, name);  // read whole into a copy
  Require(TakeFailureCode() == kSucceeded, "the file opens again");
  Require(ReadAll(names, content.size()) == asNames, "a copy gives the same lines");
  std::string_view whole;
  Require(WholeInMemory(names, whole) && whole == content,
          "the copy holds the whole file");
  OpenForRereading(names, name);
  Require(TakeFailureCode() == kSucceeded, "the file opens a third time");
  Require(ReadAll(names, content.size(), true) == asNames,
          "a reopened copy reads the same lines, in place too");
  CloseFile(names);
  Require(TakeFailureCode() == kSucceeded, "the name file closes");
  LimitReads(0);
  return 0;
}

}  // namespace konvtal
