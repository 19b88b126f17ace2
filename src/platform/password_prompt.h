// Asking for a password on the controlling terminal, with echo off: the
// command line's runs on the secret area.  The terminal's modes come back
// on every way out, a signal that ends the program included.
#pragma once
#include <string>

namespace kem {

enum PromptResult : int {
    PROMPT_OK = 0,
    PROMPT_NO_TERMINAL = -1,  // no controlling terminal to ask on
    PROMPT_ENDED = -2,        // end of input before a line came
};
// Shows prompt on the terminal and reads one line into typed (without its
// line end).  typed is the caller's to wipe.
int read_terminal_password(const char* prompt, std::string& typed);

}  // namespace kem
