// Holds a file for a while as a virus scanner, an indexer or a backup
// client does: open for reading, sharing neither writes nor deletes, so
// that the file can be neither written nor renamed meanwhile.
//
//   hold_probe.exe FILE
//
// Writes "held" and a line end on its standard output once the file is
// open, holds it until its standard input ends, closes it and ends with
// status 0; a file it cannot open ends it with status 1 at once.  The
// brief-hold cases of cases_windows.py run it beside KONVTAL.exe.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD count = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\r\n", 6, &count, nullptr);
  char byte;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count,
                  nullptr) &&
         count > 0) {
  }
  CloseHandle(file);
  return 0;
}
