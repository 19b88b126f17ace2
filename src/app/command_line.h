// kemtool's command line: the drive argument or --data-dir of the screen
// program, and the actions that never open the screen: the exports and
// imports of vCard and iCalendar files, the sync with a folder of them,
// the undo of the last receive, import or sync, the agenda and the
// reminders.  The options are one table
// (command_options.h) and the actions another, each with the options that
// go with it, so that an action joins by a line in each.  The exports,
// imports, the sync and the undo take the data directory's lock as the
// screen program does; the agenda and the reminders only read.
#pragma once
#include <string>
#include <vector>

namespace kem {

enum CommandLineExit : int {
    EXIT_DONE = 0,
    EXIT_FAILED = 1,    // nothing or not everything was done: a bad file, a write that failed, the lock
    EXIT_USAGE = 2,
    EXIT_REFUSED = 3,   // the run went through, but entries were refused or items left alone (each one reported)
};

enum class CommandAction { SCREEN, EXPORT, IMPORT, SYNC, UNDO, AGENDA, REMIND, HELP, VERSION };

// What the arguments ask for.
struct CommandRequest {
    CommandAction action = CommandAction::SCREEN;
    std::string format;   // --export, --import, --sync: vcard or ical
    int kinds = 3;        // --kind (ExportKinds)
    bool secret = false;
    std::string output;   // -o; empty or "-": standard output
    std::string file;     // --import: the file, "-" for standard input; --sync: the folder
    // The words taken as the drive argument (the screen program refuses
    // more than one, and any that is no drive).
    std::vector<std::string> drives;
    std::string data_dir;
    int days = 0;         // --agenda
    std::string exec;     // --remind: the command, "" for the default
};

// Reads the arguments into the request.  EXIT_DONE, or EXIT_USAGE after
// the fault and the usage went to standard error.
int read_command_line(int argc, char** argv, CommandRequest& r);

// Where the files lie: the drive argument or --data-dir, checked.  0, or
// EXIT_FAILED after the refusal was printed (on the console for the
// screen program, on standard error for an action); the single-drive rule
// ends the screen program through its fatal error.
int choose_data_directory(const CommandRequest& r);

// Runs an action (not SCREEN); returns the exit code.  Reports go to
// standard output (to standard error when the export itself goes to
// standard output).
int run_command_line(const CommandRequest& r);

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
