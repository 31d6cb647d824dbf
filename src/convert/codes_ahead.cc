#include "convert/codes_ahead.h"

#include <new>
#include <string_view>
#include <utility>

#include "convert/data_line.h"
#include "platform/failure_codes.h"
#include "platform/files.h"
#include "text/line_rule.h"
#include "text/pending_failure.h"

namespace konvtal {

void ExpectCodesAhead(const LineFile& dataFile, NameFile& nameFile) {
  os::FileIdentity identity = os::IdentityOf(HandleOf(dataFile));
  if (!identity.valid) return;
  const std::size_t most = CodesAheadWanted(nameFile, identity.size);
  if (most == 0) return;
  try {
    CacheVector<char> bytes(static_cast<std::size_t>(identity.size));
    std::size_t got = 0;
    bool placeLost = false;
    int code = os::ReadAtKeepingPlace(HandleOf(dataFile), 0, bytes.data(),
                                      bytes.size(), got, placeLost);
    if (placeLost) RecordFailure(FailureCode::FromSystem(code));
    // A file that shrank since its size was asked shows too few lines.
    if (code != 0 || got != bytes.size()) return;
    std::string_view content(bytes.data(), got);
    ExpectedCodes expected;
    std::size_t pos = 0;
    std::string_view line;
    while (NextLineIn(content, pos, line)) {
      DataLineParts parts = SplitDataLine(line);
      if (parts.malformed) break;  // no line after it is converted
      if (expected.ends.size() == most) return;
      AddExpectedCode(expected, parts.code);
    }
    ExpectCodes(nameFile, std::move(expected));
  } catch (const std::bad_alloc&) {
    // Expected codes are only a hint: the index holds every line instead.
  }
}

}  // namespace konvtal
