#include "text/rereading.h"

#include "platform/clock.h"
#include "platform/failure_codes.h"
#include "text/line_reading.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {


// Serves this open from the bytes of the copy, from their first.
void ServeCopyBytes(LineFile& file) {
  file.kept.servedByCopy = true;
  file.reading.data = file.kept.copy.bytes.data();
  file.reading.pos = 0;
  file.reading.count = file.kept.copy.bytes.size();
  file.reading.fileOffset = file.reading.count;
  file.reading.ended = file.kept.copy.whole;
}

void StartCopy(KeptPart& kept, const os::FileIdentity& identity,
               os::FileHandle handle) {
  KeptCopy& copy = kept.copy;
  DropCopy(copy);  // the old copy and its index are freed first
  copy.id = ++kept.copiesRead;
  copy.identity = identity;
  // Where a server or a daemon sets the times, a change may leave them as
  // they were: no copy stands in for such a file, which is read anew at
  // every open.
  copy.trusted = TrustedWhenRead(identity, os::FileClock()) &&
                 os::TimesKeptBySystem(handle);
}

// Reads the regular file open in `file`, whose size is known, whole into a
// new copy and serves it.  Bytes read are handed out either way, as by a
// block read: a failed read ends the file where it failed.  A copy that
// does not hold exactly the size the file showed is never trusted.
bool FetchWhole(LineFile& file, const os::FileIdentity& identity) {
  KeptCopy& copy = file.kept.copy;
  StartCopy(file.kept, identity, file.handle);
  std::size_t size = static_cast<std::size_t>(identity.size);
  copy.bytes.resize(size + 1);  // one more, to see a file that grew
  std::size_t total = 0;
  int code = 0;
  bool ended = false;
  while (total < size + 1) {
    std::size_t got = 0;
    code = os::ReadAt(file.handle, total, copy.bytes.data() + total,
                      size + 1 - total, got);
    total += got;
    if (code != 0 || got == 0) {
      ended = true;
      break;
    }
  }
  if (code != 0) RecordFailure(code);
  copy.bytes.resize(total);
  copy.whole = ended;
  if (code != 0 || total != size) copy.trusted = false;
  ServeCopyBytes(file);
  return file.reading.pos < file.reading.count;
}

// Reads a file that cannot be read from its start again whole, up to the
// limit of kept content; false after recording a failure.
bool ReadFixedCopy(LineFile& file) {
  KeptCopy& copy = file.kept.copy;
  DropCopy(copy);
  std::size_t total = 0;
  for (;;) {
    if (copy.bytes.size() - total < kReadBlockSize)
      copy.bytes.resize(total + kReadBlockSize);
    std::size_t got = 0;
    int code = os::Read(file.handle, copy.bytes.data() + total,
                        copy.bytes.size() - total, got);
    if (code != 0) {
      DropCopy(copy);
      RecordFailure(code);
      return false;
    }
    if (got == 0) break;
    total += got;
    if (total > kKeptContentLimit) {
      DropCopy(copy);
      RecordFailure(kNotEnoughMemory);
      return false;
    }
    if (copy.bytes.size() - total < kReadBlockSize)
      copy.bytes.resize(2 * copy.bytes.size());
  }
  copy.bytes.resize(total);
  copy.bytes.shrink_to_fit();
  copy.id = ++file.kept.copiesRead;
  copy.fixed = true;
  copy.trusted = true;
  copy.whole = true;
  return true;
}

}  // namespace

bool FetchFirst(LineFile& file) {
  file.kept.checkAtFetch = false;
  os::FileIdentity identity = os::IdentityOf(file.handle);
  if (!identity.valid) {
    DropCopy(file.kept.copy);
    return FetchBlock(file);
  }
  file.reading.positional = true;
  const KeptCopy& copy = file.kept.copy;
  if (copy.id != 0 && copy.trusted && SameIdentity(copy.identity, identity)) {
    if (copy.whole) {
      ServeCopyBytes(file);
      return file.reading.pos < file.reading.count;
    }
    file.kept.servedByCopy = true;
    return FetchBlock(file);
  }
  if (identity.size <= kKeptContentLimit) return FetchWhole(file, identity);
  // Too large to keep: only what identifies it, for an index over it.
  StartCopy(file.kept, identity, file.handle);
  file.kept.servedByCopy = true;
  return FetchBlock(file);
}

void OpenForRereading(LineFile& file, const Text& name) {
  bool first = !file.kept.rereading;
  file.kept.rereading = true;
  if (file.kept.copy.fixed) {
    // Read once at the first open: served without asking the system.
    CloseIfOpen(file);
    file.name = name;
    ResetReading(file);
    file.state = LineFileState::kOpenForReading;
    ServeCopyBytes(file);
    return;
  }
  if (first) DropCopy(file.kept.copy);
  if (!first) CloseForReopening(file);
  if (!OpenNamed(file, name, !first)) return;
  file.kept.checkAtFetch = true;
  if (first && !os::IdentityOf(file.handle).valid) {
    // Not a regular file: it could not be read from its start again.
    file.kept.checkAtFetch = false;
    bool read = ReadFixedCopy(file);
    os::Close(file.handle);
    file.handle = os::kNoFile;
    if (!read) {
      file.state = LineFileState::kClosed;
      return;
    }
    ServeCopyBytes(file);
  }
}

KeptCopy* TrustedCopy(LineFile& file) {
  if (file.state != LineFileState::kOpenForReading || !file.kept.servedByCopy ||
      !file.kept.copy.trusted)
    return nullptr;
  return &file.kept.copy;
}

bool WholeInMemory(const LineFile& file, std::string_view& content) {
  if (file.state != LineFileState::kOpenForReading || !file.kept.servedByCopy ||
      !file.kept.copy.whole)
    return false;
  content = std::string_view(file.kept.copy.bytes.data(),
                             file.kept.copy.bytes.size());
  return true;
}

bool KeepIdentityOnly(LineFile& file) {
  if (file.state != LineFileState::kOpenForReading || !file.kept.servedByCopy ||
      !file.kept.copy.whole || file.kept.copy.fixed ||
      file.handle == os::kNoFile)
    return false;
  file.reading.fileOffset = file.reading.pos;
  file.reading.data = nullptr;
  file.reading.pos = 0;
  file.reading.count = 0;
  file.reading.ended = false;
  file.kept.copy.whole = false;
  file.kept.copy.bytes = std::vector<char>();
  return true;
}

bool ReadBytesAt(const LineFile& file, std::uint64_t offset, char* buffer,
                 std::size_t capacity, std::size_t& got) {
  int code = os::ReadAt(file.handle, offset, buffer, capacity, got);
  if (code == 0) return true;
  RecordFailure(code);
  return false;
}

}  // namespace konvtal
