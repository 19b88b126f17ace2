// keminst: asks for the serial port, the schedule time frame and the
// diary's character code and writes them into the settings block of
// "KEM@SYS".  The screen is written with ANSI escape sequences; everything
// written goes through inst.output, so tests read the exact sequences and
// the real program hands them to the terminal before each wait for a key.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kem {

// Room for "B:" in front of the eight-character names.
constexpr int INSTALLER_NAME_SIZE = 20;

enum InstallerMessage : int {
    INST_MSG_NOT_READY = 0,
    INST_MSG_WRITE_PROTECT = 1,
    INST_MSG_WRITE_ERROR = 2,
    INST_MSG_DISK_FULL = 3,
    INST_MSG_OPEN_ERROR = 4,
    INST_MSG_DISK_DAMAGED = 5,
    INST_MSG_DRIVE_NAME = 6,
};
extern const char* const INSTALLER_MESSAGES[7];
// Shown when kemtool holds the data directory at the moment of writing.
extern const char* const INSTALLER_IN_USE;
// The lock file of the data disk is a link or no plain file: nothing is written.
extern const char* const INSTALLER_BAD_LOCK;

// What a checked DOS result came from.
enum InstallerResultKind : int { RESULT_OPEN_CREATE = 1, RESULT_WRITE = 3 };

// The two format words of the settings block.
constexpr uint16_t SETTINGS_FORMAT_WORD_1 = 4;
constexpr uint16_t SETTINGS_FORMAT_WORD_2 = 2;

struct InstallerState {
    int16_t menu_line = 1;     // 1 data communication, 2 time frame, 3 character code
    int16_t port_choice = 1;   // 1-2
    int16_t frame_choice = 1;  // 1-2
    int16_t code_choice = 1;   // 1-5
    // "KEM@SYS" and the disk-test name "@@@@0", each with the drive prefix if one was given.
    std::array<char, INSTALLER_NAME_SIZE> settings_name{'K', 'E', 'M', '@', 'S', 'Y', 'S'};
    std::array<char, INSTALLER_NAME_SIZE> test_name{'@', '@', '@', '@', '0'};
    // Bytes not yet handed to the sink.
    std::string output;
    // The terminal (stdout) in the real program; nullptr keeps everything in
    // output, which is what tests read.
    FILE* sink = nullptr;
    // Whether the real terminal is used (raw keyboard); off in tests.
    bool use_terminal = false;
    // The screen was taken over (cursor hidden); it must be given back.
    bool screen_taken = false;
    bool hooks_installed = false;
};
extern InstallerState inst;

// Start values, the bare file names included.
void reset_installer_state();

// The whole program: returns the exit code of a normal end; errors end the
// process through program_exit.
int keminst_run(int argc, char** argv);

// Command line: no argument, or one drive letter with a colon.  Gives the
// names their prefix.  Returns 0, or -1 when the line is refused.
int check_installer_command_line(int argc, char** argv);

// Screen writing.  Columns and rows count from 1, as ANSI does.
void print_at(int column, int row, const char* text);
void print_reverse_at(int column, int row, const char* text);
void clear_lines(int first_row, int last_row);
// Hands inst.output to the sink (no-op without one).
void installer_flush();

// The option text of a menu line for a choice (1-based); "" when out of range.
const char* installer_option_text(int line, int choice);
// The choice currently held for a menu line.
int installer_choice(int line);

void draw_installer_screen();
void move_highlight(int new_line, int old_line);
void set_choice(int16_t key);
void run_menu();
// 0 after Enter, -1 after Esc.
int confirm_install();

void read_settings();
void write_settings();

// Turns a DOS result and critical_error_code into the program's message and
// ends the program with exit code 1; returns only when there is no error.
void check_file_result(int result, int kind);
// Clears the screen, gives the terminal back, shows the text and ends the
// program with exit code 1.
[[noreturn]] void leave_with_message(const char* text);
// The message check_file_result would show; -1 for none, 7 for an error
// the table has no text for.
int file_result_message(int result, int kind);

// Gives the terminal back: attributes off, cursor home and shown, keyboard
// out of raw mode.  Safe to call when nothing was taken.
void restore_video_mode();
void install_installer_hooks();
void remove_installer_hooks();

}  // namespace kem
