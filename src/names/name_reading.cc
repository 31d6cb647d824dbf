/*
 * Turns an open and the state of its copy into input for a line cutter. StartReading only resets
 * the cutter; Serve then sets it up for offsets, reads in order or bytes in memory, and FetchPiece
 * picks its read call by the same ServedAtOffsets test, so the two agree while the copy's state
 * stays the same.
 */
#include "names/name_reading.h"

#include <string_view>

namespace konvtal {

namespace {

// The copy holds only what identifies the bytes: they are read at offsets.
bool ServedAtOffsets(const KeptCopy& copy) {
  return copy.holds == CopyHolds::kIdentity ||
         copy.holds == CopyHolds::kTemporaryFile;
}

}  // namespace

// Leaves `checked` and `handle` as they are, so a reading already served must go through
// StopReading first.
void StartReading(NameReading& reading, const Text& name) {
  reading.name = name;
  reading.open = true;
  StartCutting(reading.lines, FirstLine::kAfterByteOrderMark);
}

void StopReading(NameReading& reading) {
  reading.open = false;
  reading.checked = false;
  StartCutting(reading.lines, FirstLine::kAfterByteOrderMark);
}

void Serve(NameReading& reading, const KeptCopy& copy, std::uint64_t offset,
           std::size_t firstRead) {
  reading.checked = true;
  if (ServedAtOffsets(copy))
    StartCutting(reading.lines, FirstLine::kAfterByteOrderMark, offset,
                 firstRead);
  else if (copy.holds == CopyHolds::kNothing)
    StartCutting(reading.lines, FirstLine::kAfterByteOrderMark);
  else
    CutWholeBytes(reading.lines, FirstLine::kAfterByteOrderMark,
                  std::string_view(copy.bytes.data(), copy.bytes.size()));
}

os::FileHandle ReadingHandle(const NameReading& reading, const KeptCopy& copy) {
  if (!reading.open) return os::kNoFile;
  return copy.holds == CopyHolds::kTemporaryFile ? copy.temporary
                                                 : reading.handle;
}

void FetchPiece(NameReading& reading, const KeptCopy& copy) {
  const WantedPiece& wanted = reading.lines.wanted;
  const os::FileHandle handle = ReadingHandle(reading, copy);
  std::size_t got = 0;
  // The cutter's offset counts only for ReadAt; Read continues from the handle's position.
  int code =
      ServedAtOffsets(copy)
          ? os::ReadAt(handle, wanted.offset, wanted.into, wanted.capacity, got)
          : os::Read(handle, wanted.into, wanted.capacity, got);
  // A failure is not tested here: its code goes to the cutter with the byte count.
  HandPiece(reading.lines, got, code);
}

}  // namespace konvtal
