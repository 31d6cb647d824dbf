// Where the program's image lies and what its file is called, asked of the
// dynamic linker (dladdr, POSIX.1-2024) about a function of the program.
// A program linked statically has no answer: it is called konvtal, and its
// addresses are shown as they are.
#include <dlfcn.h>

#include <cstring>

#include "platform/process.h"

namespace konvtal {

namespace os {

namespace {

bool LookAtImage(Dl_info& info) {
  return dladdr(reinterpret_cast<void*>(&ImageBase), &info) != 0;
}

}  // namespace

std::string_view ProgramFileName() {
  Dl_info info;
  if (!LookAtImage(info) || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0')
    return "konvtal";
  const char* name = std::strrchr(info.dli_fname, '/');
  return name == nullptr ? info.dli_fname : name + 1;
}

std::uintptr_t ImageBase() {
  Dl_info info;
  if (!LookAtImage(info)) return 0;
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

}  // namespace os

}  // namespace konvtal
