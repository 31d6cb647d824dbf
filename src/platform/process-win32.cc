// The Win32 back end of process.h: setting the process up, its name, its
// image, its command line and its end.
#include <cwchar>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/win32_internal.h"

namespace konvtal {

namespace os {

void Init() {
  // The program runs unattended: a drive without a disk must fail the call,
  // not wait for someone to answer a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::string_view ProgramFileName() {
  // The longest path Windows has fits; a full buffer means a cut name.
  static char path[32768];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "KONVTAL.exe";
  const char* end = path + length;
  const char* start = end;
  while (start > path && start[-1] != '\\') --start;
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

std::uintptr_t ImageBase() {
  return reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
}

// Large pages need a privilege that a user's program does not hold.
void PreferLargePages(void* /*start*/, std::size_t /*bytes*/) {}

namespace {

struct Thread {
  HANDLE handle;
  void (*work)(void*);
  void* argument;
};

DWORD WINAPI RunThread(LPVOID thread) {
  Thread* own = static_cast<Thread*>(thread);
  own->work(own->argument);
  return 0;
}

}  // namespace

bool StartWorker(Worker& worker, void (*work)(void*), void* argument) {
  worker.thread = new (std::nothrow) Thread{nullptr, work, argument};
  Thread* thread = static_cast<Thread*>(worker.thread);
  if (thread == nullptr) return false;
  thread->handle = CreateThread(nullptr, 0, RunThread, thread, 0, nullptr);
  if (thread->handle != nullptr) return true;
  delete thread;
  worker.thread = nullptr;
  return false;
}

void JoinWorker(Worker& worker) {
  Thread* thread = static_cast<Thread*>(worker.thread);
  if (thread == nullptr) return;
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  delete thread;
  worker.thread = nullptr;
}

namespace {

// `count` UTF-16 units at `wide` in the code page `page`, with `flags`;
// `exact` false when a character could not be held.  An empty text for a
// failed conversion.
std::string FromWide(UINT page, DWORD flags, const wchar_t* wide, int count,
                     bool& exact) {
  // The UTF-8 code pages take no default character.
  bool utf8 = page == CP_UTF8;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  const char* fill = utf8 ? nullptr : "?";
  exact = true;
  if (count == 0) return std::string();
  int size = WideCharToMultiByte(page, flags, wide, count, nullptr, 0, fill,
                                 used);
  std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size <= 0 ||
      WideCharToMultiByte(page, flags, wide, count, bytes.data(), size, fill,
                          used) != size) {
    exact = false;
    return std::string();
  }
  exact = usedDefault == FALSE;
  return bytes;
}

// The argument `text`, split from the line in UTF-8, in the ANSI code page
// the program's names are in.  No best fit: a character the code page
// cannot hold becomes a ?, a wildcard, so that the argument is a name no
// file bears and is reported as such, never taken for a name that differs
// from it (a "best fit" l for an l with a stroke).
std::string InAnsiCodePage(const std::string& text) {
  int count = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                  static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(count > 0 ? static_cast<std::size_t>(count) : 0, L'\0');
  if (count > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        wide.data(), count);
  UINT page = GetACP();
  DWORD flags = page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  bool exact = false;
  std::string bytes = FromWide(page, flags, wide.data(), count, exact);
  if (!exact && bytes.find('?') == std::string::npos) bytes += '?';
  return bytes;
}

}  // namespace

std::vector<std::string> CommandArguments(int /*argc*/, char** /*argv*/) {
  // The C runtime's argv follows other quoting rules; the program splits the
  // line the system holds itself.  It is taken as the system holds it, in
  // UTF-16, and split in UTF-8, whose bytes of the separators and quotes
  // are those of the ANSI code page and stand for nothing else; each
  // argument then goes to the ANSI code page by itself.
  const wchar_t* line = GetCommandLineW();
  bool exact = false;
  std::vector<std::string> arguments = SplitCommandLine(
      FromWide(CP_UTF8, 0, line, static_cast<int>(std::wcslen(line)), exact));
  if (!arguments.empty()) arguments.erase(arguments.begin());
  for (std::string& argument : arguments) argument = InAnsiCodePage(argument);
  return arguments;
}

void Exit(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace os

}  // namespace konvtal
