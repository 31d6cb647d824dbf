#include "names/name_file.h"

#include <algorithm>
#include <new>

#include "names/fixed_copy.h"
#include "platform/clock.h"
#include "platform/failure_codes.h"
#include "text/file_name.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

// The first fetch of a file served at offsets while its copy is trusted.
const std::size_t kFirstFetchSize = 128;

// Whether a copy of the regular file open in `file`, showing `identity`,
// read now, may stand in for it at later opens; its file system keeps its
// times (FetchFirst).
bool TrustedNow(const NameFile& file, const os::FileIdentity& identity) {
  std::int64_t window = file.kept.limits.trustWindow;
  if (window == kWindowOfItsTimes)
    window = os::ChangeTimeWindow(file.reading.handle);
  return TrustedWhenRead(identity, os::FileClock(), window);
}

// A new copy that holds only what identifies the file.
void StartCopy(NameFile& file, const os::FileIdentity& identity) {
  KeptCopy& copy = file.kept.copy;
  DropCopy(copy);
  copy.id = ++file.kept.copiesRead;
  copy.holds = CopyHolds::kIdentity;
  copy.identity = identity;
  copy.trusted = TrustedNow(file, identity);
}

// Reads the regular file open in `file`, whose size is known, whole into a
// new copy and serves it.  A copy of the same bytes as the copy before
// keeps its id, and with it the index built over them.  A failed read is
// the copy's own, not the lookup's, which may never read that far: the
// file is then read from its first byte as without a copy, and meets the
// failure only where its reading reaches it.  A copy that does not hold
// exactly the size the file showed is never trusted.  False, serving
// nothing, where no memory can be had for the copy.
bool FetchWhole(NameFile& file, const os::FileIdentity& identity) {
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
    code = os::ReadAt(file.reading.handle, total, bytes.data() + total,
                      size + 1 - total, got);
    total += got;
    if (code != 0 || got == 0) {
      ended = true;
      break;
    }
  }
  if (code != 0 || !ended) {
    // A read failed, or the file grew while it was read: it is read from
    // the file instead, from its first byte, where the reads at offsets
    // left it.
    DropCopy(copy);
    Serve(file.reading, file.kept.copy);
    return true;
  }
  bool same = copy.holds == CopyHolds::kWholeFile &&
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
  copy.trusted = total == size && TrustedNow(file, identity);
  // A trusted copy is read again only after a change: no spare is kept.
  if (copy.trusted) bytes = CacheVector<char>();
  Serve(file.reading, file.kept.copy);
  return true;
}

// Where the lookup about to be made told how far the file must agree with
// its copy (NameFile::need) and a copy read now would not be trusted
// either: reads the file only that far, comparing, and serves the copy,
// still not trusted, where it agrees; also after a failed read, which the
// lookup's failure test reports.  False where the file must be read whole.
bool CheckedAsFarAsNeeded(NameFile& file, const os::FileIdentity& identity) {
  KeptCopy& copy = file.kept.copy;
  if (!file.needKnown || copy.holds != CopyHolds::kWholeFile ||
      TrustedNow(file, identity))
    return false;
  CopyCheck check = CopyCheck::kDiffers;
  try {
    check = CheckAsFarAsNeeded(
        file.reading.handle,
        std::string_view(copy.bytes.data(), copy.bytes.size()), file.need,
        file.kept.spare, file.endTestAt);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (check == CopyCheck::kDiffers) return false;
  copy.trusted = false;
  Serve(file.reading, copy);
  return true;
}

// The first fetch after an open by OpenForRereading: serves the copy when
// the file still is what it was, and reads the file anew otherwise.
void FetchFirst(NameFile& file) {
  // The file as its open, or the look that stood in for it, found it,
  // while no call to the system came since.
  const os::SharedReading& shared = file.kept.shared;
  os::FileIdentity identity = shared.seenAt == os::CallsMade()
                                  ? shared.opened
                                  : os::IdentityOf(file.reading.handle);
  if (!identity.valid) {
    DropCopy(file.kept.copy);
    Serve(file.reading, file.kept.copy);
    return;
  }
  const KeptCopy& copy = file.kept.copy;
  if (copy.holds != CopyHolds::kNothing && copy.trusted &&
      os::SameIdentity(copy.identity, identity)) {
    // Lookups go through the index built over the copy: where it holds no
    // bytes, the end test before them needs only the first bytes, and
    // only at the copy's first lookup (found_names.h).
    Serve(file.reading, file.kept.copy, 0, kFirstFetchSize);
    return;
  }
  KeptPart& kept = file.kept;
  if (!kept.timesAsked || kept.timesDevice != identity.device) {
    kept.timesKept = os::TimesKeptBySystem(file.reading.handle);
    kept.timesAsked = true;
    kept.timesDevice = identity.device;
  }
  if (!kept.timesKept) {
    // Where a server or a daemon sets the times, a change may leave them as
    // they were: no copy of such a file is ever trusted, and it is read
    // block by block, as far as the lookup goes.
    DropCopy(file.kept.copy);
    Serve(file.reading, file.kept.copy);
    return;
  }
  if (CheckedAsFarAsNeeded(file, identity)) return;
  if (identity.size <= file.kept.limits.keptContent &&
      FetchWhole(file, identity))
    return;
  // Too large to keep, or no memory for it: only what identifies it, for an
  // index over it.
  StartCopy(file, identity);
  Serve(file.reading, file.kept.copy);
}

bool ServedByCopy(const NameFile& file) {
  return file.reading.open && file.reading.checked &&
         file.kept.copy.holds != CopyHolds::kNothing;
}

// A copy of a file that cannot be read again: all there is of it.
bool IsFixed(const KeptCopy& copy) {
  return copy.holds == CopyHolds::kFixedFile ||
         copy.holds == CopyHolds::kTemporaryFile;
}

// A reopen that needs no open: this open of `file` is served by a trusted
// copy and one look at the name shows the file held open, as it was when
// it was last opened (a change since, even one the copy was read after,
// must meet an open).  An open would open that same file; its first fetch
// checks it as after an open.
bool NameStillLeadsToCopy(NameFile& file, const Text& name) {
  const KeptCopy& copy = file.kept.copy;
  return ServedByCopy(file) && !IsFixed(copy) && copy.trusted &&
         file.reading.name == name &&
         os::NameLeadsToOpenFile(name, file.kept.shared);
}

// Closes the handle of the latest open of the name that `file` owns, if
// any; a failed close is recorded, as for any file closed.
void CloseOwnHandle(NameFile& file) {
  if (file.reading.handle == os::kNoFile) return;
  int code = os::Close(file.reading.handle);
  file.reading.handle = os::kNoFile;
  if (code != 0) RecordFailure(FailureCode::FromSystem(code));
}

// Closes the reading of `file`, keeping the sharing rule for its next
// open.
void CloseForReopening(NameFile& file) {
  StopReading(file.reading);
  CloseOwnHandle(file);
}

// Serves this open of `file` from the copy of a file that cannot be read
// again: its bytes in memory, or the temporary file that holds them, read
// at offsets from its first byte on.
void ServeFixedCopy(NameFile& file, const Text& name) {
  StartReading(file.reading, name);
  if (file.kept.copy.holds != CopyHolds::kTemporaryFile) {
    Serve(file.reading, file.kept.copy);
    return;
  }
  // Lookups go through the index built over it: the end test before them
  // needs only the first bytes, read now.
  Serve(file.reading, file.kept.copy, 0, kFirstFetchSize);
  AtEndOfFile(file);
}

}  // namespace

void OpenForRereading(NameFile& file, const Text& name) {
  bool first = !file.opened;
  file.opened = true;
  if (IsFixed(file.kept.copy)) {
    // Read once at the first open: served without asking the system.
    CloseForReopening(file);
    ServeFixedCopy(file, name);
    return;
  }
  if (!first && NameStillLeadsToCopy(file, name)) {
    file.reading.checked = false;
    return;
  }
  if (first) DropCopy(file.kept.copy);
  CloseForReopening(file);
  // Every open is a reopen, so that the sharing rule is held from the
  // first open on and `shared` shows what each open found.
  FailureCode code = RefusedNameCode(name);
  os::FileHandle handle = os::kNoFile;
  if (code == kSucceeded)
    code = FailureCode::FromSystem(
        os::ReopenExisting(name, file.kept.shared, handle));
  if (code != kSucceeded) {
    RecordFailure(code);
    return;
  }
  file.reading.handle = handle;
  StartReading(file.reading, name);
  if (first && !file.kept.shared.opened.valid) {
    // Not a regular file: it could not be read from its start again.  Its
    // close cannot change what was read of it, so a failed one counts for
    // nothing.
    bool read = ReadFixedCopy(file.kept, handle);
    StopReading(file.reading);
    os::Close(handle);
    file.reading.handle = os::kNoFile;
    if (read) ServeFixedCopy(file, name);
    return;
  }
}

void FetchFirstIfDue(NameFile& file) {
  if (file.reading.open && !file.reading.checked) FetchFirst(file);
}

bool AtEndOfFile(NameFile& file) {
  NameReading& reading = file.reading;
  if (!reading.open) {
    RecordFailure(kFileNotOpenForInput);
    return true;
  }
  FetchFirstIfDue(file);
  bool atEnd = false;
  while (!CutEndTest(reading.lines, atEnd)) FetchPiece(reading, file.kept.copy);
  return atEnd;
}

void ReadLine(NameFile& file, Text& line) {
  NameReading& reading = file.reading;
  if (!reading.open) {
    line.clear();
    RecordFailure(kFileNotOpenForInput);
    return;
  }
  FetchFirstIfDue(file);
  while (!CutNextLine(reading.lines, line)) FetchPiece(reading, file.kept.copy);
}

bool TakeLineAtHand(NameFile& file, std::string_view& line) {
  if (!file.reading.open) return false;
  FetchFirstIfDue(file);
  return CutLineAtHand(file.reading.lines, line);
}

void CloseFile(NameFile& file) {
  if (!file.reading.open) RecordFailure(kFileNotOpen);
  StopReading(file.reading);
  CloseOwnHandle(file);
  os::EndSharedReading(file.kept.shared);
  if (file.kept.copy.holds == CopyHolds::kTemporaryFile)
    DropCopy(file.kept.copy);
}

void CloseIfOpen(NameFile& file) {
  if (file.reading.open) CloseFile(file);
}

bool HoldsFileNamed(const NameFile& file, const Text& name) {
  const os::FileHandle handle = HandleOf(file);
  return handle != os::kNoFile && RefusedNameCode(name) == kSucceeded &&
         os::NameLeadsTo(name, handle);
}

os::FileHandle HandleOf(const NameFile& file) {
  return ReadingHandle(file.reading, file.kept.copy);
}

std::uint64_t CopyIdServing(const NameFile& file) {
  if (!ServedByCopy(file)) return 0;
  const KeptCopy& copy = file.kept.copy;
  std::string_view content;
  return WholeInMemory(file, content) || copy.trusted ? copy.id : 0;
}

const KeptCopy* TrustedCopy(const NameFile& file) {
  if (!ServedByCopy(file) || !file.kept.copy.trusted) return nullptr;
  return &file.kept.copy;
}

bool WholeInMemory(const NameFile& file, std::string_view& content) {
  if (!ServedByCopy(file) || (file.kept.copy.holds != CopyHolds::kWholeFile &&
                              file.kept.copy.holds != CopyHolds::kFixedFile))
    return false;
  content = std::string_view(file.kept.copy.bytes.data(),
                             file.kept.copy.bytes.size());
  return true;
}

bool KeepIdentityOnly(NameFile& file) {
  if (!file.reading.open) return false;
  std::string_view content;
  if (!WholeInMemory(file, content)) return false;
  std::uint64_t at = NextOffset(file.reading.lines);
  KeptCopy& copy = file.kept.copy;
  if (copy.holds == CopyHolds::kFixedFile) {
    // Read on from the temporary file where reading stood in the bytes.
    if (!MoveToTemporary(copy)) return false;
  } else {
    copy.holds = CopyHolds::kIdentity;
    copy.bytes = CacheVector<char>();
  }
  Serve(file.reading, file.kept.copy, at);
  return true;
}

}  // namespace konvtal
