// Serves a file through a named pipe once, as a program that hands its
// output to another through \\.\pipe\NAME does:
//
//   pipe_probe.exe \\.\pipe\NAME FILE
//
// Makes the pipe, writes "ready" and a line end on its standard output,
// waits for one client, writes it the bytes of FILE and closes the pipe,
// so that the client's next read meets the pipe's broken end.  Ends with
// status 0 when every byte was written, 1 otherwise.  The named-pipe case
// of cases_windows.py runs it beside KONVTAL.exe.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE pipe = CreateNamedPipeA(argv[1], PIPE_ACCESS_OUTBOUND,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                 nullptr);
  HANDLE file = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (pipe == INVALID_HANDLE_VALUE || file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\r\n", 7, &written,
            nullptr);
  if (!ConnectNamedPipe(pipe, nullptr) &&
      GetLastError() != ERROR_PIPE_CONNECTED)
    return 1;
  char block[4096];
  DWORD read = 0;
  bool whole = true;
  while (whole && ReadFile(file, block, sizeof block, &read, nullptr) &&
         read > 0)
    whole = WriteFile(pipe, block, read, &written, nullptr) && written == read;
  FlushFileBuffers(pipe);
  CloseHandle(pipe);
  CloseHandle(file);
  return whole ? 0 : 1;
}
