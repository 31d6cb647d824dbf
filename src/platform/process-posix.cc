// The POSIX back end of process.h but for the program's image (one of
// process_image-*.cc) and large pages (one of large_pages-*.cc): setting
// the process up, its command line and its end.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/posix_internal.h"
#include "platform/process.h"

namespace konvtal {

namespace os {

void Init() {
  // Writing to a pipe whose reader has gone must fail as a write, not kill
  // the process.
  signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit (ulimit -f) must fail as a write too.
  signal(SIGXFSZ, SIG_IGN);
  // A standard handle the process was started without is held by /dev/null,
  // so that no file the program opens becomes its standard output by
  // accident.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == 1) NoteNoStandardOutput();
    int held = open("/dev/null", O_RDWR);
    if (held != fd && held >= 0) close(held);
  }
}

namespace {

struct Thread {
  pthread_t id;
  void (*work)(void*);
  void* argument;
};

void* RunThread(void* thread) {
  Thread* own = static_cast<Thread*>(thread);
  own->work(own->argument);
  return nullptr;
}

}  // namespace

bool StartWorker(Worker& worker, void (*work)(void*), void* argument) {
  worker.thread = new (std::nothrow) Thread{pthread_t(), work, argument};
  Thread* thread = static_cast<Thread*>(worker.thread);
  if (thread == nullptr) return false;
  if (pthread_create(&thread->id, nullptr, RunThread, thread) == 0) return true;
  delete thread;
  worker.thread = nullptr;
  return false;
}

void JoinWorker(Worker& worker) {
  Thread* thread = static_cast<Thread*>(worker.thread);
  if (thread == nullptr) return;
  pthread_join(thread->id, nullptr);
  delete thread;
  worker.thread = nullptr;
}

std::vector<std::string> CommandArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  return arguments;
}

void Exit(int status) { _exit(status); }

}  // namespace os

}  // namespace konvtal
