// Screen-flow harness: runs the real program on the headless screen with a
// fake clock, a temporary data directory and a key script.  When the script
// is used up the program is shut down as a closed terminal would shut it
// down (the open kind saved), and the test reads cells and files.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace kem::test {

// Thrown (test-only) to end a run: by program_exit, or when the key script
// is used up.
struct ProgramExit {
    int code;
    bool script_ended;
};

// Parses a key script: key names separated by blanks, text in single quotes.
// Names: F1-F10, S-F1, Enter, Esc, Tab, S-Tab, BS, Ins, Del, Home, End,
// Up, Down, Left, Right, PgUp, PgDn, S-Up, S-Down, S-PgUp, S-PgDn,
// C-D, C-E, C-F, C-R, C-<letter>, Space, and any single character.
std::vector<BiosKey> parse_keys(const std::string& script);

struct FlowResult {
    int exit_code = -1;
    bool script_ended = false;
    std::string console;  // what the program printed on standard output
    std::string errors;   // and on standard error
};

// Runs kemtool in dir (made the working directory) with the arguments;
// the script starts at the banner.
// setup runs after the state is reset, before the program starts (fault
// plans, environment).
FlowResult run_program(const std::string& dir, const std::vector<std::string>& args, const std::string& script,
                       const std::function<void()>& setup = {});
// The same without arguments, with one key to pass the banner first.
FlowResult run_keys(const std::string& dir, const std::string& script);

// Resets all program state and sets up the headless backend and fake clock
// (for tests that call subsystems directly).
void reset_for_test();
// Queues keys; a test then calls the code under test inside expect_exit or
// with keys that end it.
void queue_keys(const std::string& script);
// Runs f; returns true when it ended through the end of the script or an exit.
template <typename F>
bool runs_to_end(F&& f) {
    try {
        f();
    } catch (const ProgramExit&) {
        return true;
    }
    return false;
}

// Grid readers.
std::string row_text(int col, int row, int count);
bool is_reverse(int col, int row);
// The character code in one cell.
uint8_t code_at(int col, int row);
// The whole screen, 25 lines of 80 characters (for failure messages).
std::string screen_dump();

// A temporary directory removed at the end of the test.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::vector<unsigned char> read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool file_exists(const std::string& path);
// How many files dir holds, those whose names begin with a dot not counted.
int files_in(const std::string& dir);

}  // namespace kem::test
