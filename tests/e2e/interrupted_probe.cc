// Ends at once as a console program that Ctrl+C ended ends under Windows:
// with the status STATUS_CONTROL_C_EXIT, 0xC000013A, which a batch file sees
// as the negative %errorlevel% -1073741510.  The batch-file cases of
// cases_windows.py run it in KONVTAL.exe's place.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main() { ExitProcess(0xC000013AU); }
