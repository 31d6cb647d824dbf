#include "run/failure.h"

#include <gtest/gtest.h>

namespace {

TEST(FailureReport, WritesTheAddressAsEightUpperCaseDigits) {
  EXPECT_EQ(FailureReport("EInOutError", "konvtal", 0x1A2B4,
                          FailureMessage(112)),
            "Exception EInOutError in module konvtal at 0001A2B4.\n"
            "I/O error 112.");
  EXPECT_EQ(FailureReport("EOutOfMemory", "KONVTAL.exe", 0xFEDCBA98,
                          "Out of memory"),
            "Exception EOutOfMemory in module KONVTAL.exe at FEDCBA98.\n"
            "Out of memory.");
}

}  // namespace
