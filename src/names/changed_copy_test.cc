#include "names/changed_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "text/line_reading.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

class ChangedCopyTest : public ScratchFolderTest {};

// A block's worth of comment lines before the names, so that the reads
// go past the first block.
std::string Filled(std::size_t bytes) {
  std::string filled;
  while (bytes - filled.size() >= 15) filled += "! fyldfyld\r\n";
  filled += "!" + std::string(bytes - filled.size() - 3, 'f') + "\r\n";
  return filled;
}

// The copy's answer stands exactly where the file agrees with it as far as
// the plain reading of the lookup reads: up to the found line's end and
// the byte after its CR, or to the file's end for a code no line has.
TEST_F(ChangedCopyTest, TheCopysAnswerStandsWhereTheFileAgreesThatFar) {
  const std::string block(Filled(kReadBlockSize));
  std::string changedBlock = block;
  changedBlock[7] = 'X';
  const struct {
    const char* what;
    std::string copy;
    std::string file;
    const char* key;  // null: no line has the code
    CopyCheck check;
  } cases[] = {
      {"the same bytes", "A x\r\nB y\r\n", "A x\r\nB y\r\n", "B ",
       CopyCheck::kAgrees},
      {"changed after the line", "A x\r\nB y\r\nC z\r\n",
       "A x\r\nB y\r\nC w\r\n", "B ", CopyCheck::kAgrees},
      {"appended to", "A x\r\nB y\r\n", "A x\r\nB y\r\nC z\r\n", "B ",
       CopyCheck::kAgrees},
      {"its name changed", "A x\r\nB y\r\n", "A x\r\nB q\r\n", "B ",
       CopyCheck::kDiffers},
      {"a line of its key put before it", "A x\r\nB y\r\n",
       "B x\r\nB y\r\n", "B ", CopyCheck::kDiffers},
      {"cut before its line's end", "A x\r\nB yy\r\n", "A x\r\nB y",
       "B ", CopyCheck::kDiffers},
      {"its CR LF now a CR alone", "A x\r\nB y\r\nC z\r\n",
       "A x\r\nB y\rXC z\r\n", "B ", CopyCheck::kDiffers},
      {"its last line, the file longer", "A x\r\nB y", "A x\r\nB yz",
       "B ", CopyCheck::kDiffers},
      {"its last line", "A x\r\nB y", "A x\r\nB y", "B ",
       CopyCheck::kAgrees},
      {"its CR the copy's last byte, an LF added", "A x\r\nB y\r",
       "A x\r\nB y\r\n", "B ", CopyCheck::kDiffers},
      {"its line ended by a SUB, changed after it", "A x\r\nB y\x1a" "C",
       "A x\r\nB y\x1a" "D", "B ", CopyCheck::kAgrees},
      {"its SUB made a byte of the name", "A x\r\nB y\x1a" "C",
       "A x\r\nB yzC", "B ", CopyCheck::kDiffers},
      {"none, the same bytes", "A x\r\nB y\r\n", "A x\r\nB y\r\n",
       nullptr, CopyCheck::kAgrees},
      {"none, appended to", "A x\r\nB y\r\n", "A x\r\nB y\r\nC z\r\n",
       nullptr, CopyCheck::kDiffers},
      {"none, changed after a SUB", "A x\x1a" "B y", "A x\x1a" "C y",
       nullptr, CopyCheck::kAgrees},
      {"none, changed before a SUB", "A x\x1a" "B y", "A z\x1a" "B y",
       nullptr, CopyCheck::kDiffers},
      {"past the first block, changed after the line",
       block + "A x\r\nB y\r\n", block + "A x\r\nB y\r\nC\r\n", "B ",
       CopyCheck::kAgrees},
      {"past the first block, changed before the line",
       block + "A x\r\nB y\r\n", changedBlock + "A x\r\nB y\r\n",
       "B ", CopyCheck::kDiffers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("names", c.file);
    os::FileHandle handle = os::kNoFile;
    ASSERT_EQ(os::OpenExisting(Path("names"), handle), 0);
    std::size_t at = c.key ? c.copy.find(c.key) : 0;
    ASSERT_NE(at, std::string::npos);
    LookupNeed need = NeedOfLookup(c.copy, c.key != nullptr, at);
    CacheVector<char> buffer;
    std::uint64_t endTestAt = 0;
    EXPECT_EQ(CheckAsFarAsNeeded(handle, c.copy, need, buffer, endTestAt),
              c.check);
    os::Close(handle);
  }
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

// The end test after the found line reads the next block only where its
// CR LF ends right where a block does, as the plain reading's does; a CR
// at a block's end has its LF looked for in the next block, which then
// holds the byte after the line.
TEST_F(ChangedCopyTest, TheEndTestsBlockIsOwedWhereTheLineEndsWithABlock) {
  const struct {
    std::size_t before;  // bytes before the found line "B y\r\n"
    std::uint64_t endTestAt;
  } cases[] = {
      {kReadBlockSize - 5, kReadBlockSize},
      {kReadBlockSize - 4, 0},
      {kReadBlockSize - 6, 0},
      {2 * kReadBlockSize - 5, 2 * kReadBlockSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string copy = Filled(c.before) + "B y\r\nC z\r\n";
    Put("names", copy);
    os::FileHandle handle = os::kNoFile;
    ASSERT_EQ(os::OpenExisting(Path("names"), handle), 0);
    LookupNeed need = NeedOfLookup(copy, true, c.before);
    CacheVector<char> buffer;
    std::uint64_t endTestAt = 1;
    EXPECT_EQ(CheckAsFarAsNeeded(handle, copy, need, buffer, endTestAt),
              CopyCheck::kAgrees);
    EXPECT_EQ(endTestAt, c.endTestAt);
    os::Close(handle);
  }
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

}  // namespace

}  // namespace konvtal
