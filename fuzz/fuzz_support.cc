#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "ref_text.h"

namespace konvtal {

namespace {

const char kCR = 13;
const char kLF = 10;
const char kSUB = 26;

std::string* scratch = nullptr;
int home = -1;  // the current directory before EnterScratchFolder

void RemoveScratchFolder() {
  if (!scratch) return;
  if (DIR* folder = opendir(scratch->c_str())) {
    while (const dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((*scratch + "/" + name).c_str());
    }
    closedir(folder);
  }
  rmdir(scratch->c_str());
}

}  // namespace

void Require(bool holds, const char* property) {
  if (holds) return;
  LeaveScratchFolder();  // libFuzzer writes the input where it was started
  std::fprintf(stderr, "\n*** property broken: %s\n", property);
  std::fflush(stderr);
  std::abort();
}

std::string_view InputText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

void SplitInput(std::string_view input, std::string_view& first,
                std::string_view& second) {
  std::string_view::size_type at = input.find("#####");
  if (at == std::string_view::npos) {
    first = input;
    second = std::string_view();
    return;
  }
  first = input.substr(0, at);
  second = input.substr(at + 5);
}

const std::string& ScratchFolder() {
  if (scratch) return *scratch;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") +
                        "/konvtal-fuzz-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Require(mkdtemp(name.data()) != nullptr, "a scratch folder can be made");
  scratch = new std::string(name.data());
  std::atexit(RemoveScratchFolder);
  return *scratch;
}

std::string ScratchPath(const std::string& name) {
  return ScratchFolder() + "/" + name;
}

void EnterScratchFolder() {
  if (home >= 0) return;
  home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Require(home >= 0, "the current directory can be kept");
  Require(chdir(ScratchFolder().c_str()) == 0,
          "the scratch folder can be entered");
}

void LeaveScratchFolder() {
  if (home < 0) return;
  int back = fchdir(home);
  close(home);
  home = -1;
  Require(back == 0, "the current directory can be entered again");
}

void PutScratchFile(const std::string& name, std::string_view bytes) {
  static long long writes = 0;
  int fd = open(ScratchPath(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(fd >= 0, "a scratch file can be written");
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    Require(n > 0, "a scratch file can be written");
    done += static_cast<std::size_t>(n);
  }
  // File systems stamp writes with a coarse clock: two writes of the same
  // size within one tick would look like one unchanged file.
  ++writes;
  struct timespec stamp[2];
  stamp[0].tv_sec = stamp[1].tv_sec = static_cast<time_t>(1000000000 + writes);
  stamp[0].tv_nsec = stamp[1].tv_nsec = 0;
  Require(futimens(fd, stamp) == 0, "a scratch file can be stamped");
  Require(close(fd) == 0, "a scratch file can be written");
}

std::string GetScratchFile(const std::string& name) {
  std::string content;
  int fd = open(ScratchPath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char block[4096];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    Require(n >= 0, "a scratch file can be read");
    if (n == 0) break;
    content.append(block, static_cast<std::size_t>(n));
  }
  close(fd);
  return content;
}

std::thread FeedScratchFifo(const std::string& name, std::string_view bytes,
                            bool readerMayStop) {
  const std::string path = ScratchPath(name);
  unlink(path.c_str());
  Require(mkfifo(path.c_str(), 0644) == 0, "a scratch FIFO can be made");
  if (readerMayStop) signal(SIGPIPE, SIG_IGN);  // the write fails instead
  return std::thread([path, bytes, readerMayStop] {
    int fd = -1;
    do {
      fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);  // the fuzzer's alarm
    Require(fd >= 0, "a scratch FIFO can be opened");
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 && readerMayStop) break;
      Require(n > 0, "a scratch FIFO can be written");
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
}

void RemoveScratchFile(const std::string& name) {
  unlink(ScratchPath(name).c_str());
}

std::vector<RefLine> RefLines(std::string_view content) {
  std::vector<RefLine> lines;
  std::size_t at = 0;
  while (at < content.size() && content[at] != kSUB) {
    RefLine line;
    while (at < content.size() && content[at] != kCR && content[at] != kSUB)
      line.text += content[at++];
    if (at < content.size() && content[at] == kCR) {
      line.end += content[at++];
      if (at < content.size() && content[at] == kLF) line.end += content[at++];
    }
    lines.push_back(line);
  }
  return lines;
}

RefDataLine RefSplitDataLine(const Text& line) {
  RefDataLine parts;
  std::int64_t p = FindText("> ", line);
  std::int64_t q = FindText(" '", line);
  std::int64_t n = static_cast<std::int64_t>(line.size());
  parts.malformed = n >= 1 && (p == 0 || q == 0);
  if (parts.malformed) return parts;
  parts.head = SubText(line, 1, p + 1);
  parts.code = SubText(line, p + 2, q - p - 2);
  parts.tail = SubText(line, q, n);
  return parts;
}

RefNameLine RefParseNameLine(const Text& line) {
  Text rest = line;
  std::int64_t c = FindText("!", rest);
  if (c >= 1) rest = SubText(rest, 1, c - 1);
  rest = TrimLeading(rest);
  std::int64_t s = FindText(" ", rest);
  RefNameLine parts;
  parts.key = SubText(rest, 1, s - 1);
  parts.name =
      TrimLeading(SubText(rest, s, static_cast<std::int64_t>(rest.size())));
  return parts;
}

}  // namespace konvtal
