// NameIndex over any name file (the input before "#####") finds for every
// code (the lines after it, and every key of the name file, whole and cut
// short) exactly what a scan of the file with NextLineIn and ParseNameLine
// finds: the name of the first line in file order whose key is the code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/name_index.h"
#include "convert/name_line.h"
#include "fuzz_support.h"
#include "text/line_file.h"

namespace {

bool ScanFor(std::string_view content, std::string_view code,
             std::string_view& name) {
  std::size_t pos = 0;
  std::string_view line;
  while (NextLineIn(content, pos, line)) {
    NameLineParts parts = ParseNameLine(line);
    if (parts.key == code) {
      name = parts.name;
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view content, codePart;
  SplitInput(InputText(data, size), content, codePart);

  // Codes are parts of data lines, which never hold CR.
  std::vector<std::string> codes;
  std::size_t start = 0;
  for (;;) {
    std::size_t cr = codePart.find('\r', start);
    codes.emplace_back(codePart.substr(start, cr - start));
    if (cr == std::string_view::npos) break;
    start = cr + 1;
  }
  std::size_t pos = 0;
  std::string_view line;
  while (NextLineIn(content, pos, line)) {
    std::string key(ParseNameLine(line).key);
    codes.push_back(key);
    if (!key.empty()) codes.push_back(key.substr(0, key.size() - 1));
  }

  // An index built over other content first: rebuilding must leave none of
  // it behind.
  NameIndex index;
  BuildNameIndex(index, 1, codePart, std::size_t{1} << 30);
  BuildNameIndex(index, 2, content, std::size_t{1} << 30);
  Require(index.usable, "an index within its budget is usable");
  Require(index.contentId == 2, "the index is the one built last");

  for (const std::string& code : codes) {
    std::string_view fromIndex, fromScan;
    bool inIndex = LookUpName(index, code, fromIndex);
    bool inScan = ScanFor(content, code, fromScan);
    Require(inIndex == inScan, "the index finds a code exactly when the scan does");
    if (!inIndex) continue;
    Require(fromIndex == fromScan,
            "the index gives the name of the first line with the key");
    Require(fromIndex.empty() ||
                (fromIndex.data() >= content.data() &&
                 fromIndex.data() + fromIndex.size() <=
                     content.data() + content.size()),
            "the name points into the name file");
  }

  NameIndex tooSmall;
  BuildNameIndex(tooSmall, 3, content, 0);
  Require(!tooSmall.usable, "an index over no budget is not usable");
  return 0;
}
