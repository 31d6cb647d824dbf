#include "convert/codes_ahead.h"

#include <new>
#include <string_view>
#include <utility>

#include "convert/data_line.h"
#include "names/cache_memory.h"
#include "names/name_index.h"
#include "platform/files.h"
#include "text/line_reading.h"
#include "text/line_rule.h"

namespace konvtal {

void ExpectCodesAhead(const LineFile& dataFile, NameFile& nameFile) {
  const CacheLimits& limits = nameFile.kept.limits;
  os::FileIdentity names = os::IdentityOf(HandleOf(nameFile.lines));
  if (!names.valid || names.size < limits.namesForAhead) return;
  os::FileIdentity identity = os::IdentityOf(HandleOf(dataFile));
  if (!identity.valid || identity.size == 0 || identity.size > limits.dataAhead)
    return;
  try {
    CacheVector<char> bytes(static_cast<std::size_t>(identity.size));
    std::size_t got = 0;
    // A file that shrank since its size was asked shows too few lines.
    if (!PeekBytesAt(dataFile, 0, bytes.data(), bytes.size(), got) ||
        got != bytes.size())
      return;
    std::string_view content(bytes.data(), got);
    ExpectedCodes expected;
    std::size_t pos = 0;
    std::string_view line;
    while (NextLineIn(content, pos, line)) {
      DataLineParts parts = SplitDataLine(line);
      if (parts.malformed) break;  // no line after it is converted
      if (expected.ends.size() == limits.codesAhead) return;
      AddExpectedCode(expected, parts.code);
    }
    expected.complete = true;
    nameFile.expected = std::move(expected);
  } catch (const std::bad_alloc&) {
    // Expected codes are only a hint: the index holds every line instead.
  }
}

}  // namespace konvtal
