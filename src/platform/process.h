// The program's view of its own process: setting it up, its name, where its
// image lies, a second thread, its command line and its end.  One back end per system
// implements it (process-posix.cc with one of process_image-*.cc and of
// large_pages-*.cc; process-win32.cc).
#ifndef KONVTAL_PLATFORM_PROCESS_H_
#define KONVTAL_PLATFORM_PROCESS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace konvtal {

namespace os {

// Sets the process up for the program: a write to a pipe whose reader has
// gone fails instead of ending the process, a missing standard handle does
// not pass to the next file opened, and no system dialog waits for a user.
// Called first in main, before anything else runs.
void Init();

// The running program's file name without its directory.  Takes no memory
// (it names the program in the out-of-memory report): the text lies in a
// static buffer, valid until the next call.
std::string_view ProgramFileName();

// Where the program's image starts in memory, so that code addresses can be
// shown as offsets that do not change from run to run.
std::uintptr_t ImageBase();

// Asks the system to back the memory from `start`, `bytes` of it, not yet
// touched, with large pages where it can: a large table that is read and
// written at random then needs far fewer address translations.  Only a
// request: nothing changes where the system does not take it.
void PreferLargePages(void* start, std::size_t bytes);

// A second thread of the process, for work that writes nothing the first
// reads or writes while it runs.
struct Worker {
  void* thread = nullptr;  // the back end's own; nullptr when none runs
};

// Starts `work(argument)` on a second thread; false where the system starts
// none, and the caller then does the work itself.
bool StartWorker(Worker& worker, void (*work)(void*), void* argument);

// Waits until the thread that StartWorker started has ended; returns at once
// where none was started.
void JoinWorker(Worker& worker);

// The command-line arguments after the program's own name, byte for byte.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Ends the process at once with `status`.
[[noreturn]] void Exit(int status);

}  // namespace os

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_PROCESS_H_
