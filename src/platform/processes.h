// Starting other programs: the command a reminder runs, found on PATH and
// started with its arguments as they are (no shell, so an item's text can
// never be read as shell syntax), and the children collected once they end.
#pragma once
#include <string>
#include <vector>

namespace kem {

// Starts argv[0] with the arguments; standard input from /dev/null, the
// output where the program's own goes.  0 and its process id kept in
// running, or the system's error number (ENOENT: no such program).
int start_program(const std::vector<std::string>& argv, std::vector<int>& running);
// Collects those of running that have ended, so that none is left a
// zombie, and takes them out of the list.
void collect_ended_programs(std::vector<int>& running);
// Whether a name (or a path with a slash) names a program that can be run.
bool program_on_path(const std::string& name);
// Whether standard output is a terminal.
bool output_is_terminal();
// The system's text for an error number.
std::string error_text(int error);

}  // namespace kem
