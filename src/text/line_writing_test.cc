#include "text/line_writing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure_codes.h"
#include "text/line_file_parts.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

class LineWritingTest : public ScratchFolderTest {};

TEST_F(LineWritingTest, WritesWholeBlocksUntilClosed) {
  LineFile file;
  OpenForWriting(file, Path("out"));
  WriteText(file, std::string(298, 'a'));
  WriteLine(file, "");
  EXPECT_EQ(Get("out"), std::string(256, 'a'));
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
  EXPECT_EQ(Get("out"), std::string(298, 'a') + "\r\n");
  // An empty line is just CR LF; NUL bytes pass unchanged.
  OpenForWriting(file, Path("out"));
  WriteLine(file);
  WriteLine(file, std::string("\0\xE6", 2));
  CloseFile(file);
  EXPECT_EQ(Get("out"), std::string("\r\n\0\xE6\r\n", 6));
}

TEST_F(LineWritingTest, AFullDeviceFailsAtTheLineEnd) {
  LineFile file;
  OpenForWriting(file, "/dev/full");
  ASSERT_EQ(TakeFailureCode(), kSucceeded);
  EXPECT_TRUE(Parts(file).writing.passOnAtLineEnd);
  WriteText(file, "x");
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
  WriteLine(file, "y");
  EXPECT_EQ(TakeFailureCode(), kDiskFull);
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

// `size` bytes that tell where in which piece they stood.
std::string PieceBytes(std::size_t size, char piece) {
  std::string bytes(size, piece);
  for (std::size_t i = 0; i < size; i += 7) bytes[i] = static_cast<char>(i);
  return bytes;
}

TEST_F(LineWritingTest, ALineOfPiecesPassesOnTheSameWholeBlocks) {
  const struct Case {
    std::size_t waiting;  // bytes in the block before the line
    std::vector<std::size_t> pieces;
  } cases[] = {
      {0, {300}},               // whole blocks straight from the piece
      {5, {0, 1, 300, 122}},    // a block filled, two passed on from a piece
      {0, {128}},               // one block exactly, then the line end
      {100, {28, 256}},         // a piece that fills the block to its end
      {126, {}},                // the line end fills the block
      {127, {0}},               // the line end crosses into the next block
      {3, {40, 10, 60}},        // no block fills
  };
  for (const Case& c : cases) {
    std::string expected = std::string(c.waiting, '-');
    std::vector<std::string> pieces;
    for (std::size_t size : c.pieces) {
      pieces.push_back(PieceBytes(size, static_cast<char>('a' + pieces.size())));
      expected += pieces.back();
    }
    expected += "\r\n";
    std::vector<std::string_view> views(pieces.begin(), pieces.end());
    LineFile file;
    OpenForWriting(file, Path("out"));
    WriteText(file, std::string(c.waiting, '-'));
    std::uint64_t callsBefore = os::CallsMade();
    WriteLineOfPieces(file, views.data(), views.size());
    std::size_t blocks = expected.size() / 128;
    // One call for each whole block, and only whole blocks in the file.
    EXPECT_EQ(os::CallsMade() - callsBefore, blocks) << c.waiting;
    EXPECT_EQ(Get("out"), expected.substr(0, blocks * 128)) << c.waiting;
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), kSucceeded);
    EXPECT_EQ(Get("out"), expected) << c.waiting;
  }
}

TEST_F(LineWritingTest, ALineOfPiecesFailsAsItsWritesWould) {
  // On a closed file the pieces record 105 and the line end 103.
  LineFile closed;
  WriteLineOfPieces(closed, {"a", "b"});
  EXPECT_EQ(TakeFailureCode(), kFileNotOpen);
  // A block that cannot be passed on drops the rest of its piece only.
  LineFile full;
  OpenForWriting(full, "/dev/full");
  ASSERT_EQ(TakeFailureCode(), kSucceeded);
  WriteLineOfPieces(full, {std::string(300, 'x'), "y"});
  EXPECT_EQ(TakeFailureCode(), kDiskFull);
  EXPECT_EQ(Parts(full).writing.count, 0u);  // "y" met the device at the line end
  CloseFile(full);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

}  // namespace

}  // namespace konvtal
