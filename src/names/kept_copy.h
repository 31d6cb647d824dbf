// KeptCopy: what the program keeps in memory of a file it reads from its
// start again and again, and the rule for when the copy may stand in for
// the file.
//
// A copy may be trusted while the file shows the identity it had when the
// copy was read, and only when the file's last change lies more than the
// window of its times (os::ChangeTimeWindow) before the moment the copy was
// read: a file changed within that time may change again without its times
// moving.  The last change is the change time, which the system sets from
// its own clock at every change of the bytes or the times; the modification
// time can be set to any time, in the future too, and tells nothing here.
#ifndef KONVTAL_NAMES_KEPT_COPY_H_
#define KONVTAL_NAMES_KEPT_COPY_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "names/cache_memory.h"
#include "platform/files.h"

namespace konvtal {

// The window of a copy's trust rule that its file system's times need
// (os::ChangeTimeWindow).
const std::int64_t kWindowOfItsTimes = INT64_MIN;

// What the program may spend on a file it reads again and again: the kept
// copy and the index over it or over the file are a cache, given up where
// these limits are met, and the copy of a pipe, the one way to read it
// again, ends the run where it would pass them.  Tests and fuzzers set
// them small to reach every path with small files.
//
// The bounds they give (name_index.h says how the index keeps them):
// - memory: keptContent for a kept copy and the index over it together,
//   indexOverFile for an index over the file, a build block and a key of
//   at most longestKey bytes beside it, and a pipe's bytes that no
//   temporary file takes up to pipeInMemory; never a line's bytes beyond
//   its key, which the plain reading would hold whole;
// - work: the index is built in one pass over the file, each line's key
//   hashed once and its slot found within probesPerLine slots on average
//   (a seeded hash that no choice of keys can aim), or built once more
//   with another seed, or given up for the plain reading;
// - a pipe is read to its end once, up to pipeBytes; one that gives more
//   counts as a name file that cannot be read;
// - the outcomes of lookups into a file read at offsets, at most
//   foundSlots of them and foundBytes of their codes and names
//   (found_names.h).
struct CacheLimits {
  // Memory that a kept copy and the index built over it may take together.
  std::size_t keptContent = std::size_t{16} * 1024 * 1024;
  // Memory an index over the file itself may take: 4 bytes a slot (8 in a
  // file of 512 MiB or more), at most five slots a keyed line met (each
  // table but the last four fifths full, the last for at most twice the
  // keyed lines before it).
  std::size_t indexOverFile = std::size_t{1} << 30;
  // Bytes asked of the file at a time while an index is built from it.
  std::size_t buildBlock = std::size_t{256} * 1024;
  // Threads that build an index of the expected codes' lines over a file
  // of `secondThreadFrom` bytes or more: with 2, a second thread cuts the
  // lines of the file's second half while the first cuts the first half,
  // and the block is shared between them; 1: the first thread alone.  A
  // smaller file's half would take the first thread about as long as the
  // second takes to start.
  std::size_t buildThreads = 2;
  std::uint64_t secondThreadFrom = std::uint64_t{64} << 20;
  // Keyed lines given their slots together while an index is built, the
  // memory of their slots asked for as each is read.
  std::size_t buildBatch = 32;
  // Keyed lines the first table has room for; the next ones grow from the
  // lines the build meets, for at most twice as many as met.
  std::size_t firstKeyed = 1024;
  // The longest key an index over a file reads to hash, where its line is
  // longer than a build block; a longer key's code is looked up by the
  // plain reading.
  std::size_t longestKey = std::size_t{64} * 1024;
  // Slots a build may pass over, on average over its keyed lines, before
  // its hash counts as unlucky.
  std::size_t probesPerLine = 32;
  // A pipe's bytes kept in memory where no temporary file takes them, and
  // its bytes in all.
  std::uint64_t pipeInMemory = std::uint64_t{1} << 30;
  std::uint64_t pipeBytes = std::uint64_t{16} << 30;
  // A regular data file of at most `dataAhead` bytes is read ahead for the
  // codes of its lines, at most `codesAhead` of them, where the name file
  // is a regular file of at least `namesForAhead` bytes (a smaller one's
  // whole index costs less); an index built over the name file then holds
  // the lines of those codes only.
  std::size_t dataAhead = std::size_t{4} * 1024 * 1024;
  std::size_t codesAhead = std::size_t{1} << 17;
  std::uint64_t namesForAhead = std::uint64_t{1} << 20;
  // The outcomes of lookups into a trusted copy served at offsets kept
  // (found_names.h): slots of 24 bytes, and bytes of their codes and names.
  std::size_t foundSlots = std::size_t{1} << 16;
  std::size_t foundBytes = std::size_t{4} * 1024 * 1024;
  // The seed of the index's hash; 0: one chosen at random for the run.
  std::uint64_t hashSeed = 0;
  // Nanoseconds a file must have been still before a copy read of it is
  // trusted (TrustedWhenRead); tests may trust a copy at once.
  std::int64_t trustWindow = kWindowOfItsTimes;
};

// What a copy holds of its file, and so, once an open is checked, where its
// bytes come from (name_file.h).
enum class CopyHolds {
  kNothing,        // there is no copy: the file is read in order
  kIdentity,       // what identifies a regular file, without its bytes:
                   // the file is read at offsets, through its index
  kWholeFile,      // a regular file's identity and all its bytes
  kFixedFile,      // all the bytes of a file that cannot be read again (a pipe,
                   // a device): the copy is all there is
  kTemporaryFile,  // the same bytes in the unnamed temporary file
                   // `temporary`, where they did not fit in memory
};

struct KeptCopy {
  std::uint64_t id = 0;  // new for every copy whose bytes differ from the
                         // copy before, from 1; 0 for none
  CopyHolds holds = CopyHolds::kNothing;
  os::FileIdentity identity = {false, 0, 0, 0, 0, 0};
  bool trusted = false;  // by TrustedWhenRead, and only for an exact read
  CacheVector<char> bytes;
  os::FileHandle temporary = os::kNoFile;  // kTemporaryFile: its own
};

// True when a copy read at `readAt` of a file showing `identity` then, with
// the window `window` of its times (os::ChangeTimeWindow), can be trusted
// (see above).  Never for os::kNoChangeTime.
bool TrustedWhenRead(const os::FileIdentity& identity, std::int64_t readAt,
                     std::int64_t window);

// What the name file keeps from one open to the next: its copy, and what
// the sharing rule and the trust rule need.
struct KeptPart {
  std::uint64_t copiesRead = 0;  // the id of the latest copy read
  KeptCopy copy;
  // While the copy is not trusted, the memory of the copy before: the next
  // open reads the file again, into it, and compares.
  CacheVector<char> spare;
  CacheLimits limits;
  os::SharedReading shared;  // the sharing rule, held from open to open
  // Whether the file system of device `timesDevice` stamps its files' times
  // (os::TimesKeptBySystem), asked once a device: on a network file system
  // each question is a round trip to the server.
  bool timesAsked = false;
  std::uint64_t timesDevice = 0;
  bool timesKept = false;
};

// Frees the bytes, closes the temporary file, and leaves no copy.  The
// temporary file is the program's own: a failure to close it is no
// failure of the file it stood in for.
void DropCopy(KeptCopy& copy);

}  // namespace konvtal

#endif  // KONVTAL_NAMES_KEPT_COPY_H_
