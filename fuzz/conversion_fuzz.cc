// The whole conversion pass, in process, on real files: any data file (the
// input before "#####") through any name file (the input after it).  The
// output file and the error log are compared byte for byte with what a
// plain reading of the rules gives: one output line per data line up to
// the first malformed one, the reports, and the summary when due.  The
// limits of the name file's copy and index are chosen by the input, so
// that every way of looking a code up is taken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert.h"
#include "fuzz_support.h"
#include "names/name_file.h"
#include "report/error_log.h"
#include "report/messages.h"
#include "text/line_reading.h"
#include "text/line_rule.h"
#include "text/line_writing.h"
#include "text/pending_failure.h"

namespace konvtal {

namespace {

const char kCRLF[] = "\r\n";

struct Expected {
  bool completed = true;
  std::size_t outputLines = 0;
  std::string output;
  std::string errorLog;
};

Expected Convert(std::string_view dataBytes, std::string_view nameBytes) {
  std::vector<RefNameLine> names;
  // A byte-order mark that begins the name file is not part of its first
  // line; the data file is read byte for byte.
  nameBytes.remove_prefix(ByteOrderMarkIn(nameBytes));
  for (const RefLine& line : RefLines(nameBytes))
    names.push_back(RefParseNameLine(line.text));
  Expected expected;
  bool anyMissing = false;
  std::int32_t lineNo = 0;
  for (const RefLine& line : RefLines(dataBytes)) {
    ++lineNo;
    RefDataLine parts = RefSplitDataLine(line.text);
    if (parts.malformed) {
      expected.errorLog += RenderMessage(
          Message::kMalformedLine, {DecimalText(lineNo), "DATA.ASB", line.text});
      expected.completed = false;
      return expected;
    }
    const RefNameLine* match = nullptr;
    for (const RefNameLine& name : names) {
      if (name.key == parts.code) {
        match = &name;
        break;
      }
    }
    if (!match) {
      expected.errorLog +=
          RenderMessage(Message::kNotFound, {parts.code, DecimalText(lineNo)});
      anyMissing = true;
    }
    expected.output += parts.head + (match ? match->name : parts.code) +
                       parts.tail + kCRLF;
    ++expected.outputLines;
  }
  if (anyMissing)
    expected.errorLog += RenderMessage(Message::kSummary,
                                       {"DATA.ASB", "NAVNE.TXT", "UD.CMD"});
  return expected;
}

std::size_t CountLineEnds(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find(kCRLF); at != std::string::npos;
       at = text.find(kCRLF, at + 2))
    ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view dataBytes, nameBytes;
  SplitInput(InputText(data, size), dataBytes, nameBytes);
  PutScratchFile("data.asb", dataBytes);
  // A name file that cannot be read from its start again: a FIFO.
  const bool piped = size % 7 == 3;
  std::thread feeder;
  RemoveScratchFile("navne.txt");  // a FIFO of the input before
  if (piped)
    feeder = FeedScratchFifo("navne.txt", nameBytes);
  else
    PutScratchFile("navne.txt", nameBytes);
  RemoveScratchFile("ud.cmd");
  RemoveScratchFile(kErrorLogName);
  // Reads of every size from one byte on, and unlimited ones.
  LimitReads(size % 4 == 0 ? 0 : size % 61);

  EnterScratchFolder();  // the error log is made in the current directory
  const Text outputName = "ud.cmd";
  const Text dataName = "data.asb";
  const Text namesName = "navne.txt";
  LineFile outputFile, dataFile;
  NameFile nameFile;
  ErrorLog runLog;
  runLog.otherFiles = {outputName, dataName, namesName};
  OpenForWriting(outputFile, outputName);
  Require(TakeFailureCode() == kSucceeded, "the output file is created");
  OpenForReading(dataFile, dataName);
  Require(TakeFailureCode() == kSucceeded, "the data file opens");
  // The name file's copy and index under limits the input chooses, small
  // enough to reach every way of serving it: a copy trusted at once or by
  // its file system's times, kept or too large to keep beside its index,
  // an index over memory or over the file, in short blocks, its table
  // grown from a slot or two, in short batches, with keys too long to hash
  // and a bound on its probes, of every line or of the lines of the data's
  // codes only, a pipe's bytes bounded, and what lookups found kept.
  CacheLimits& limits = nameFile.kept.limits;
  if (size % 3 == 0) limits.keptContent = size % 97;
  if (size % 3 == 1) limits.keptContent = nameBytes.size() + size % 7;
  if (size % 2 == 0) limits.trustWindow = -std::int64_t{3600} * 1000000000;
  limits.buildBlock = 16 + size % 50;
  if (size % 4 == 1) limits.firstKeyed = size % 41;
  limits.buildBatch = 1 + size % 9;
  if (size % 5 == 0) limits.longestKey = size % 11;
  if (size % 5 == 1) limits.probesPerLine = size % 3;
  limits.hashSeed = 1 + size % 13;
  // What the lookups found beside a copy read at offsets, in a few slots
  // and bytes, forgotten and kept anew.
  if (size % 3 != 2) {
    limits.foundSlots = size % 6;
    limits.foundBytes = 64 * (size % 11);
  }
  // The data's codes read ahead for an index of their lines only, also
  // with fewer codes allowed than the data has.
  if (size % 2 == 1) limits.namesForAhead = 0;
  if (size % 7 == 3) limits.codesAhead = size % 5;
  OpenForRereading(nameFile, namesName);
  Require(TakeFailureCode() == kSucceeded, "the name file opens");
  if (piped) feeder.join();  // all of it is read at the first open

  bool completed = ConvertDataFile(dataFile, nameFile, outputFile, runLog,
                                   outputName, dataName, namesName);
  // The run sequence's closing order after a completed pass; after a
  // malformed line the pass has closed the error log and the output file.
  CloseFile(dataFile);
  CloseFile(nameFile);
  if (completed) {
    if (runLog.open) CloseFile(runLog.file);
    CloseFile(outputFile);
  } else {
    Require(StateOf(outputFile) == LineFileState::kClosed &&
                StateOf(runLog.file) == LineFileState::kClosed,
            "a pass stopped by a malformed line has closed its files");
  }
  Require(TakeFailureCode() == kSucceeded, "the files close");
  LimitReads(0);
  LeaveScratchFolder();

  Expected expected = Convert(dataBytes, nameBytes);
  std::string output = GetScratchFile("ud.cmd");
  std::string errorLog = GetScratchFile(kErrorLogName);
  Require(completed == expected.completed,
          "the pass stops exactly at a malformed line");
  Require(CountLineEnds(output) == expected.outputLines &&
              (output.empty() || output.substr(output.size() - 2) == kCRLF),
          "one CR LF-ended output line per data line before the first "
          "malformed one");
  Require(output == expected.output, "the output file is as the rules say");
  Require(runLog.open == !expected.errorLog.empty(),
          "the error log is created exactly when there is something to "
          "report");
  Require(errorLog == expected.errorLog, "the error log is as the rules say");
  return 0;
}

}  // namespace konvtal
