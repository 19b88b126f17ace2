// kemtool's command line beside the screen program: exports and imports
// of vCard and iCalendar files and the undo of the last receive or
// import.  It never opens the screen; it takes the data directory's lock
// as the screen program does.
#pragma once
#include <string>

namespace kem {

enum CommandLineExit : int {
    EXIT_DONE = 0,
    EXIT_FAILED = 1,    // nothing or not everything was done: a bad file, a write that failed, the lock
    EXIT_USAGE = 2,
    EXIT_REFUSED = 3,   // the run went through, but entries were refused (each one reported)
};

// Whether the arguments ask for a command-line run (an option that begins
// with "--" or "-o" after the optional drive).
bool is_command_line(int argc, char** argv);
// Runs it; returns the exit code.  Reports go to standard output (to
// standard error when the export itself goes to standard output).
int run_command_line(int argc, char** argv);

struct CommandLineState {
    // How the password is asked for; tests put their own in its place.
    // 0 and typed filled, or a PromptResult.
    int (*read_password)(const char* prompt, std::string& typed) = nullptr;
    // Notices that came up during the run (the box closed at once).
    int notices = 0;
};
extern CommandLineState command_line;
void reset_command_line_state();

}  // namespace kem
