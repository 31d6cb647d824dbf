#include "report/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/failure_codes.h"
#include "text/line_writing.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

// Every language's table; a second language is one more entry here.
const MessageTable* const kLanguages[] = {&kDanishMessages};

// How many places each message fills, in the order of Message: the same in
// every language, since the callers give them.
const std::size_t kPlaceCounts[kMessageCount] = {0, 0, 1, 1, 1, 2, 3, 2, 3};

TEST(MessageTableTest, EachLanguageHasEveryMessageInOrderWithItsPlaces) {
  for (const MessageTable* table : kLanguages) {
    for (std::size_t i = 0; i < kMessageCount; ++i) {
      const MessageText& entry = (*table)[i];
      std::string text = entry.text;
      EXPECT_EQ(static_cast<std::size_t>(entry.message), i);
      ASSERT_GE(text.size(), 2u);
      EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << i;
      // Places 1 to n each at least once, none beyond.
      for (char n = '1'; n <= '9'; ++n) {
        bool used = text.find(std::string("{") + n + "}") != std::string::npos;
        EXPECT_EQ(used, static_cast<std::size_t>(n - '0') <= kPlaceCounts[i])
            << i << " place " << n;
      }
    }
  }
}

TEST(MessageTest, RendersTheTemplateWithItsPlaces) {
  EXPECT_EQ(RenderMessage(Message::kMalformedLine, {"7", "DATA.ASB", "x y"}),
            "Fejl i linje 7 ved l\xE6sning af: DATA.ASB\r\n"
            "Indl\xE6st tekst: \r\n"
            "x y\r\n");
  // A value is written as it is, places and line ends in it too; a place
  // without a value is empty.
  EXPECT_EQ(RenderMessage(Message::kNotFound, {"{2}\r\n"}),
            "{2}\r\n ikke fundet (i linienummer: )\r\n");
  EXPECT_EQ(RenderMessage(Message::kSummary, {"D", "N", "O"}).substr(0, 8),
            "\r\n**** O");
}

class MessageWritingTest : public ScratchFolderTest {};

TEST_F(MessageWritingTest, WritesWhatItRenders) {
  struct Case {
    Message message;
    Places places;
  };
  const Case cases[] = {
      {Message::kUsageLog, {}},
      {Message::kCompletion, {"UD.CMD", "FEJL.LST"}},
      {Message::kMalformedLine, {"12", "", std::string_view("a\0{1}", 5)}},
      {Message::kNotFound, {"", "-3"}},
      {Message::kSummary, {"D", "N", "O"}},
  };
  for (const Case& c : cases) {
    LineFile file;
    OpenForWriting(file, Path("log"));
    WriteMessage(file, c.message, c.places);
    CloseFile(file);
    ASSERT_EQ(TakeFailureCode(), kSucceeded);
    EXPECT_EQ(Get("log"), RenderMessage(c.message, c.places))
        << static_cast<int>(c.message);
  }
}

}  // namespace

}  // namespace konvtal
