#include "report/failure.h"

#include <gtest/gtest.h>

#include "platform/failure_codes.h"
#include "report/messages.h"
#include "text/line_writing.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

class FailureReportTest : public ScratchFolderTest {
 protected:
  // The report's bytes, as written to a file instead of the console.
  std::string Written(std::string_view kind, std::string_view program,
                      std::uintptr_t address, std::string_view message) {
    LineFile file;
    OpenForWriting(file, Path("report"));
    WriteFailureReport(file, kind, program, address, message);
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    return Get("report");
  }
};

TEST_F(FailureReportTest, WritesTheAddressAsEightUpperCaseDigits) {
  EXPECT_EQ(Written("EInOutError", "konvtal", 0x1A2B4,
                    FailureMessage(kDiskFull)),
            "Exception EInOutError in module konvtal at 0001A2B4.\n"
            "I/O error 112.\r\n");
  EXPECT_EQ(Written("EOutOfMemory", "KONVTAL.exe", 0xFEDCBA98,
                    "Out of memory"),
            "Exception EOutOfMemory in module KONVTAL.exe at FEDCBA98.\n"
            "Out of memory.\r\n");
}

}  // namespace

}  // namespace konvtal
