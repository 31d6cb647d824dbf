// plain_reading: the conversion read the plain way, the measure of a name
// file that no copy may stand in for.
//
//   plain_reading OUTPUTFIL INPUTDATA INPUTNAVN
//
// For every data line it opens the name file, reads it in 64 KiB blocks
// line by line only as far as the first line whose key is the line's code,
// and closes it; it writes the output lines as konvtal does, in 128-byte
// blocks.  It writes no error log and knows no byte-order mark; it is a
// yardstick, not a second konvtal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::size_t kBlock = 64 * 1024;

struct Reader {
  int fd = -1;
  char block[kBlock];
  std::size_t pos = 0, count = 0;
  bool Next(std::string& line) {
    line.clear();
    for (;;) {
      if (pos == count) {
        ssize_t got = read(fd, block, kBlock);
        if (got <= 0) return !line.empty();
        pos = 0;
        count = static_cast<std::size_t>(got);
      }
      char c = block[pos++];
      if (c == 26) { pos = count; return !line.empty(); }
      if (c == '\r') {
        if (pos == count) {
          ssize_t got = read(fd, block, kBlock);
          pos = 0;
          count = got > 0 ? static_cast<std::size_t>(got) : 0;
        }
        if (pos < count && block[pos] == '\n') ++pos;
        return true;
      }
      line += c;
    }
  }
};

std::string output;
int out = -1;

void Write(const std::string& text) {
  output += text;
  while (output.size() >= 128) {
    if (write(out, output.data(), 128) != 128) std::exit(1);
    output.erase(0, 128);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Reader data;
  data.fd = open(argv[2], O_RDONLY);
  if (out < 0 || data.fd < 0) return 1;
  std::string line, nameLine;
  while (data.Next(line)) {
    std::size_t p = line.find("> "), q = line.find(" '");
    if (p == std::string::npos || q == std::string::npos) return 0;
    std::string code = q > p + 2 ? line.substr(p + 2, q - p - 2) : "";
    std::string middle = code;
    static Reader names;
    names.fd = open(argv[3], O_RDONLY);
    names.pos = names.count = 0;
    if (names.fd < 0) return 1;
    while (names.Next(nameLine)) {
      std::size_t cut = nameLine.find('!');
      if (cut != std::string::npos) nameLine.resize(cut);
      std::size_t start = 0;
      while (start < nameLine.size() &&
             static_cast<unsigned char>(nameLine[start]) <= 32)
        ++start;
      std::size_t blank = nameLine.find(' ', start);
      if (blank == std::string::npos) continue;
      if (nameLine.compare(start, blank - start, code) != 0) continue;
      std::size_t name = blank;
      while (name < nameLine.size() &&
             static_cast<unsigned char>(nameLine[name]) <= 32)
        ++name;
      middle = nameLine.substr(name);
      break;
    }
    close(names.fd);
    Write(line.substr(0, p + 2) + middle + line.substr(q) + "\r\n");
  }
  if (!output.empty() &&
      write(out, output.data(), output.size()) !=
          static_cast<ssize_t>(output.size()))
    return 1;
  return close(out) == 0 ? 0 : 1;
}
