#include "names/rereading.h"

#include <algorithm>
#include <new>

#include "platform/clock.h"
#include "platform/failure_codes.h"
#include "names/fixed_copy.h"
#include "text/line_reading.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

// The first fetch of a file served at offsets while its copy is trusted.
const std::size_t kFirstFetchSize = 128;

// Whether a copy of the regular file open in `file`, showing `identity`,
// read now, may stand in for it at later opens.  Where a server or a daemon
// sets the times (`timesKept` false), a change may leave them as they were:
// no copy stands in for such a file.
bool TrustedNow(const LineFile& file, const os::FileIdentity& identity,
                bool timesKept) {
  std::int64_t window = file.kept.limits.trustWindow;
  if (window == kWindowOfItsTimes) window = os::ChangeTimeWindow(file.handle);
  return timesKept && TrustedWhenRead(identity, os::FileClock(), window);
}

// A new copy that holds only what identifies the file.
void StartCopy(LineFile& file, const os::FileIdentity& identity,
               bool timesKept) {
  KeptCopy& copy = file.kept.copy;
  DropCopy(copy);
  copy.id = ++file.kept.copiesRead;
  copy.holds = CopyHolds::kIdentity;
  copy.identity = identity;
  copy.trusted = TrustedNow(file, identity, timesKept);
}

// Reads the regular file open in `file`, whose size is known, whole into a
// new copy and serves it, `more` telling whether a byte is at hand.  A copy
// of the same bytes as the copy before keeps its id, and with it the index
// built over them.  Bytes read are handed out either way, as by a block
// read: a failed read ends the file where it failed.  A copy that does not
// hold exactly the size the file showed is never trusted.  False, serving
// nothing, where no memory can be had for the copy.
bool FetchWhole(LineFile& file, const os::FileIdentity& identity,
                bool timesKept, bool& more) {
  KeptCopy& copy = file.kept.copy;
  std::size_t size = static_cast<std::size_t>(identity.size);
  // Read into the spare memory, so that a file read at every open (one not
  // yet trusted) takes no new memory each time.
  CacheVector<char>& bytes = file.kept.spare;
  try {
    try {
      bytes.resize(size + 1);  // one more, to see a file that grew
    } catch (const std::bad_alloc&) {
      DropCopy(copy);  // the old copy may be what stands in the way
      bytes = CacheVector<char>();
      bytes.resize(size + 1);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::size_t total = 0;
  int code = 0;
  bool ended = false;
  while (total < size + 1) {
    std::size_t got = 0;
    code = os::ReadAt(file.handle, total, bytes.data() + total,
                      size + 1 - total, got);
    total += got;
    if (code != 0 || got == 0) {
      ended = true;
      break;
    }
  }
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
  if (!ended) {
    // The file grew while it was read: it is read from the file instead.
    DropCopy(copy);
    ServeFrom(file, Serving::kFileAtOffsets);
    more = FetchBlock(file);
    return true;
  }
  bool same = code == 0 && copy.holds == CopyHolds::kWholeFile &&
              copy.bytes.size() == total &&
              std::equal(copy.bytes.begin(), copy.bytes.end(), bytes.begin());
  if (same) {
    copy.identity = identity;
  } else {
    bytes.resize(total);
    CacheVector<char> old;
    old.swap(copy.bytes);
    DropCopy(copy);
    copy.bytes.swap(bytes);
    bytes.swap(old);  // the old copy's memory is the next spare
    copy.id = ++file.kept.copiesRead;
    copy.holds = CopyHolds::kWholeFile;
    copy.identity = identity;
  }
  copy.trusted = code == 0 && total == size &&
                 TrustedNow(file, identity, timesKept);
  // A trusted copy is read again only after a change: no spare is kept.
  if (copy.trusted) bytes = CacheVector<char>();
  ServeFrom(file, Serving::kWholeCopy);
  more = file.reading.pos < file.reading.count;
  return true;
}

bool ServedByCopy(const LineFile& file) {
  if (file.state != LineFileState::kOpenForReading) return false;
  switch (file.reading.serving) {
    case Serving::kWholeCopy:
    case Serving::kFileAtOffsets:
    case Serving::kFixedCopy:
      return true;
    case Serving::kFile:
    case Serving::kFirstFetch:
      break;
  }
  return false;
}

// A reopen that needs no open: this open of `file` is served by a trusted
// copy and one look at the name shows the file held open, as it was when
// it was last opened (a change since, even one the copy was read after,
// must meet an open).  An open would open that same file; its first fetch
// checks it as after an open.
bool NameStillLeadsToCopy(const LineFile& file, const Text& name) {
  const KeptCopy& copy = file.kept.copy;
  return ServedByCopy(file) && file.reading.serving != Serving::kFixedCopy &&
         copy.trusted && file.name == name &&
         os::NameLeadsToOpenFile(name, file.handle, file.kept.shared.opened);
}

// Serves this open of `file` from the copy of a file that cannot be read
// again: its bytes in memory, or the temporary file that holds them, read
// at offsets from its first byte on.
void ServeFixedCopy(LineFile& file, const Text& name) {
  file.name = name;
  file.state = LineFileState::kOpenForReading;
  if (file.kept.copy.holds != CopyHolds::kTemporaryFile) {
    ServeFrom(file, Serving::kFixedCopy);
    return;
  }
  file.handle = file.kept.copy.temporary;
  ServeFrom(file, Serving::kFileAtOffsets);
  // Lookups go through the index built over it: the end test before them
  // needs only the first bytes.
  FetchBlock(file, kFirstFetchSize);
}

}  // namespace

bool FetchFirst(LineFile& file) {
  os::FileIdentity identity = os::IdentityOf(file.handle);
  if (!identity.valid) {
    DropCopy(file.kept.copy);
    ServeFrom(file, Serving::kFile);
    return FetchBlock(file);
  }
  const KeptCopy& copy = file.kept.copy;
  if (copy.holds != CopyHolds::kNothing && copy.trusted &&
      os::SameIdentity(copy.identity, identity)) {
    if (copy.holds == CopyHolds::kWholeFile) {
      ServeFrom(file, Serving::kWholeCopy);
      return file.reading.pos < file.reading.count;
    }
    // Lookups go through the index built over the copy: the end test
    // before them needs only the first bytes.
    ServeFrom(file, Serving::kFileAtOffsets);
    return FetchBlock(file, kFirstFetchSize);
  }
  KeptPart& kept = file.kept;
  if (!kept.timesAsked || kept.timesDevice != identity.device) {
    kept.timesKept = os::TimesKeptBySystem(file.handle);
    kept.timesAsked = true;
    kept.timesDevice = identity.device;
  }
  bool timesKept = kept.timesKept;
  if (!timesKept) {
    // No copy of such a file is ever trusted: it is read block by block, as
    // far as the lookup goes.
    DropCopy(file.kept.copy);
    ServeFrom(file, Serving::kFile);
    return FetchBlock(file);
  }
  bool more = false;
  if (identity.size <= file.kept.limits.keptContent &&
      FetchWhole(file, identity, timesKept, more))
    return more;
  // Too large to keep, or no memory for it: only what identifies it, for an
  // index over it.
  StartCopy(file, identity, timesKept);
  ServeFrom(file, Serving::kFileAtOffsets);
  return FetchBlock(file);
}

void OpenForRereading(LineFile& file, const Text& name) {
  bool first = file.role != FileRole::kNameFile;
  file.role = FileRole::kNameFile;
  if (file.kept.copy.holds == CopyHolds::kFixedFile ||
      file.kept.copy.holds == CopyHolds::kTemporaryFile) {
    // Read once at the first open: served without asking the system.
    CloseForReopening(file);
    ServeFixedCopy(file, name);
    return;
  }
  if (!first && NameStillLeadsToCopy(file, name)) {
    ServeFrom(file, Serving::kFirstFetch);
    return;
  }
  if (first) DropCopy(file.kept.copy);
  if (!first) CloseForReopening(file);
  if (!OpenNamed(file, name, !first)) return;
  if (first && !os::IdentityOf(file.handle).valid) {
    // Not a regular file: it could not be read from its start again.
    bool read = ReadFixedCopy(file.kept, file.handle);
    os::Close(file.handle);
    file.handle = os::kNoFile;
    file.state = LineFileState::kClosed;
    if (read) ServeFixedCopy(file, name);
    return;
  }
  ServeFrom(file, Serving::kFirstFetch);
}

std::uint64_t CopyIdServing(const LineFile& file) {
  if (file.state != LineFileState::kOpenForReading) return 0;
  const KeptCopy& copy = file.kept.copy;
  switch (file.reading.serving) {
    case Serving::kWholeCopy:
    case Serving::kFixedCopy:
      return copy.id;
    case Serving::kFileAtOffsets:
      return copy.holds != CopyHolds::kNothing && copy.trusted ? copy.id : 0;
    case Serving::kFile:
    case Serving::kFirstFetch:
      break;
  }
  return 0;
}

const KeptCopy* TrustedCopy(const LineFile& file) {
  if (!ServedByCopy(file) || !file.kept.copy.trusted) return nullptr;
  return &file.kept.copy;
}

bool WholeInMemory(const LineFile& file, std::string_view& content) {
  if (file.state != LineFileState::kOpenForReading ||
      (file.reading.serving != Serving::kWholeCopy &&
       file.reading.serving != Serving::kFixedCopy))
    return false;
  content = std::string_view(file.kept.copy.bytes.data(),
                             file.kept.copy.bytes.size());
  return true;
}

bool KeepIdentityOnly(LineFile& file) {
  if (file.state != LineFileState::kOpenForReading) return false;
  if (file.reading.serving == Serving::kFixedCopy) {
    // Read on from the temporary file where reading stood in the bytes.
    if (!MoveToTemporary(file.kept.copy)) return false;
    file.handle = file.kept.copy.temporary;
    ServeFrom(file, Serving::kFileAtOffsets, file.reading.pos);
    return true;
  }
  if (file.reading.serving != Serving::kWholeCopy) return false;
  ServeFrom(file, Serving::kFileAtOffsets, file.reading.pos);
  file.kept.copy.holds = CopyHolds::kIdentity;
  file.kept.copy.bytes = CacheVector<char>();
  return true;
}

bool ReadBytesAt(const LineFile& file, std::uint64_t offset, char* buffer,
                 std::size_t capacity, std::size_t& got) {
  int code = os::ReadAt(file.handle, offset, buffer, capacity, got);
  if (code == 0) return true;
  RecordFailure(FailureCode::FromSystem(code));
  return false;
}

}  // namespace konvtal
