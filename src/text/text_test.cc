#include "text/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace konvtal {

TEST(TrimLeadingView, DropsBytesUpTo32Only) {
  EXPECT_EQ(TrimLeadingView("  \tx "), "x ");
  EXPECT_EQ(TrimLeadingView("   "), "");
  EXPECT_EQ(TrimLeadingView(Text("\0\r\n\x1f" "a", 5)), "a");
  EXPECT_EQ(TrimLeadingView("\xA0x"), "\xA0x");
  EXPECT_EQ(TrimLeadingView("\x7Fx"), "\x7Fx");
}

TEST(UpperAscii, ChangesOnlyAToZ) {
  EXPECT_EQ(UpperAscii("\xE6" "ble"), "\xE6" "BLE");
  EXPECT_EQ(UpperAscii("..\\data\\\xE6" "ble.asb"), "..\\DATA\\\xE6" "BLE.ASB");
  EXPECT_EQ(UpperAscii("Fejl.lst"), "FEJL.LST");
  EXPECT_EQ(UpperAscii("`{@["), "`{@[");
  EXPECT_EQ(UpperAscii("az"), "AZ");
}

TEST(DecimalText, WritesPlainDecimal) {
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(7), "7");
  EXPECT_EQ(DecimalText(1234), "1234");
  EXPECT_EQ(DecimalText(-15), "-15");
  EXPECT_EQ(DecimalText(INT32_MAX), "2147483647");
  EXPECT_EQ(DecimalText(INT32_MIN), "-2147483648");
}

}  // namespace konvtal
