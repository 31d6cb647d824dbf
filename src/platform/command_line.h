// Splitting the one command line that Windows hands a program into its
// arguments.  Pure, so that it is the same and testable on every system.
#ifndef KONVTAL_PLATFORM_COMMAND_LINE_H_
#define KONVTAL_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace konvtal {

// The arguments of `line`, the program's own name first.  Runs of bytes 1 to
// 32 separate arguments; a double quote opens a stretch that runs to the
// next double quote or the end of the line, whose bytes (blanks included)
// belong to the argument; the quotes themselves are dropped, and an empty
// pair where an argument would begin is skipped.  No argument is empty.
std::vector<std::string> SplitCommandLine(const std::string& line);

}  // namespace konvtal

#endif  // KONVTAL_PLATFORM_COMMAND_LINE_H_
