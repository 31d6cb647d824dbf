#include "names/fixed_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/failure_codes.h"
#include "names/cache_memory.h"
#include "text/line_reading.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

// Makes room for a block after the first `total` bytes of `bytes`.  Where
// more is needed, first `enough` (0: no such bound) at once: its pages are
// taken only as the bytes come, and no byte is copied to a larger block,
// which would take every page again; else twice as much, or, where memory
// is short, that block alone.  False, `bytes` as it was, when not even that
// can be had.
bool MakeRoom(CacheVector<char>& bytes, std::size_t total,
              std::size_t enough) {
  if (bytes.size() - total >= kReadBlockSize) return true;
  if (total > SIZE_MAX / 2 - kReadBlockSize) return false;
  const std::size_t least = total + kReadBlockSize;
  if (bytes.capacity() < least) {
    const std::size_t wanted[] = {enough, 2 * bytes.capacity(), least};
    bool reserved = false;
    for (std::size_t size : wanted) {
      if (size < least) continue;
      try {
        bytes.reserve(size);
        reserved = true;
        break;
      } catch (const std::bad_alloc&) {
      }
    }
    if (!reserved) return false;
  }
  bytes.resize(least);  // within its capacity
  return true;
}

// A new temporary file holding the `count` bytes at `bytes`; kNoFile when
// none can be made or written.
os::FileHandle TemporaryWith(const char* bytes, std::size_t count) {
  os::FileHandle handle = os::kNoFile;
  if (os::CreateUnnamedTemporary(handle) != 0) return os::kNoFile;
  if (os::Write(handle, bytes, count) != 0) {
    os::Close(handle);  // the program's own file: nothing to report
    return os::kNoFile;
  }
  return handle;
}

// While a pipe is read: its first bytes are in `copy.bytes` (`total` of
// them), or, once moved, in `copy.temporary` (`written`), the next ones
// read into `block`.
struct PipeReading {
  std::size_t total = 0;
  std::uint64_t written = 0;
  CacheVector<char> block;
  bool mayMove = true;  // no temporary file was tried yet
};

// Moves the bytes read so far to a temporary file, and reads on through a
// block of its own; false, changing nothing, when that cannot be done.
bool MoveBytesRead(KeptCopy& copy, PipeReading& reading) {
  reading.mayMove = false;
  try {
    reading.block.resize(kReadBlockSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  copy.temporary = TemporaryWith(copy.bytes.data(), reading.total);
  if (copy.temporary == os::kNoFile) {
    reading.block = CacheVector<char>();
    return false;
  }
  copy.bytes = CacheVector<char>();
  reading.written = reading.total;
  reading.total = 0;
  return true;
}

// Where the temporary file took no more: the bytes it has and the `count`
// of the block that it did not take go back to memory, and it is closed.
// False, changing nothing, when they cannot be read back or kept there.
bool BackToMemory(KeptCopy& copy, PipeReading& reading, std::size_t count) {
  std::uint64_t size = reading.written + count;
  if (size > SIZE_MAX - kReadBlockSize) return false;
  CacheVector<char> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size) + kReadBlockSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::size_t total = 0;
  while (total < reading.written) {
    std::size_t got = 0;
    if (os::ReadAt(copy.temporary, total, bytes.data() + total,
                   static_cast<std::size_t>(reading.written) - total,
                   got) != 0 ||
        got == 0)
      return false;
    total += got;
  }
  std::copy(reading.block.data(), reading.block.data() + count,
            bytes.data() + total);
  os::Close(copy.temporary);
  copy.temporary = os::kNoFile;
  copy.bytes.swap(bytes);
  reading.total = total + count;
  reading.written = 0;
  reading.block = CacheVector<char>();
  return true;
}

// Reads the next bytes of `source` into the copy; false at the end of
// `source`, after a failed read (`code`), and when the bytes fit nowhere
// (`keptAll` false).
bool ReadMore(KeptPart& kept, os::FileHandle source, PipeReading& reading,
              int& code, bool& keptAll) {
  KeptCopy& copy = kept.copy;
  std::size_t got = 0;
  if (copy.temporary != os::kNoFile) {
    code = os::Read(source, reading.block.data(), reading.block.size(), got);
    if (code != 0 || got == 0) return false;
    if (reading.written + got > kept.limits.pipeBytes) {
      keptAll = false;  // a pipe that never ends
      return false;
    }
    if (os::Write(copy.temporary, reading.block.data(), got) == 0) {
      reading.written += got;
      return true;
    }
    keptAll = reading.written + got <= kept.limits.pipeInMemory &&
              BackToMemory(copy, reading, got);
    return keptAll;
  }
  // Bytes past kept content are moved, where they can be.
  std::size_t enough = reading.mayMove && kept.limits.keptContent <
                                              SIZE_MAX / 2 - kReadBlockSize
                           ? kept.limits.keptContent + kReadBlockSize
                           : 0;
  if (!MakeRoom(copy.bytes, reading.total, enough)) {
    keptAll = reading.mayMove && MoveBytesRead(copy, reading);
    return keptAll;
  }
  code = os::Read(source, copy.bytes.data() + reading.total,
                  copy.bytes.size() - reading.total, got);
  if (code != 0 || got == 0) return false;
  reading.total += got;
  if (reading.total > kept.limits.keptContent && reading.mayMove)
    MoveBytesRead(copy, reading);  // or on in memory
  if ((copy.temporary == os::kNoFile &&
       reading.total > kept.limits.pipeInMemory) ||
      reading.total + reading.written > kept.limits.pipeBytes) {
    keptAll = false;  // more than a pipe's copy may hold
    return false;
  }
  return true;
}

}  // namespace

bool ReadFixedCopy(KeptPart& kept, os::FileHandle source) {
  KeptCopy& copy = kept.copy;
  DropCopy(copy);
  PipeReading reading;
  int code = 0;
  bool keptAll = true;
  while (ReadMore(kept, source, reading, code, keptAll)) {
  }
  if (code != 0 || !keptAll) {
    DropCopy(copy);
    RecordFailure(code != 0 ? FailureCode::FromSystem(code) : kNotEnoughMemory);
    return false;
  }
  copy.id = ++kept.copiesRead;
  copy.trusted = true;  // nothing can change what was read
  if (copy.temporary != os::kNoFile) {
    copy.holds = CopyHolds::kTemporaryFile;
    return true;
  }
  copy.bytes.resize(reading.total);
  // Memory taken for kept content and not used is given back, where that
  // costs less than the bytes themselves took.
  if (copy.bytes.capacity() - reading.total > reading.total) {
    try {
      copy.bytes.shrink_to_fit();
    } catch (const std::bad_alloc&) {
    }
  }
  copy.holds = CopyHolds::kFixedFile;
  return true;
}

bool MoveToTemporary(KeptCopy& copy) {
  if (copy.holds != CopyHolds::kFixedFile) return false;
  copy.temporary = TemporaryWith(copy.bytes.data(), copy.bytes.size());
  if (copy.temporary == os::kNoFile) return false;
  copy.bytes = CacheVector<char>();
  copy.holds = CopyHolds::kTemporaryFile;
  return true;
}

}  // namespace konvtal
