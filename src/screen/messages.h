// Fatal errors, notices, DOS file results and search notices.
#pragma once
#include <cstdint>

namespace kem {

enum FatalMessage : int {
    FATAL_MEMORY = 2,
    FATAL_CONFIG_SYS = 3,
    FATAL_OPEN = 4,
    FATAL_WRITE_PROTECT = 5,
    FATAL_DISK_DAMAGED = 6,
    FATAL_DISK_FULL = 7,
    FATAL_DRIVE_NAME = 8,
    FATAL_NOT_READY = 9,
};

enum NoticeNumber : int {
    NOTICE_FILE_NOT_FOUND = 0,
    NOTICE_NOT_READY = 1,
    NOTICE_WRITE_PROTECT = 2,
    NOTICE_READ_ERROR = 3,
    NOTICE_WRITE_ERROR = 4,
    NOTICE_OPEN_ERROR = 5,
    NOTICE_DATA_FULL = 6,
    NOTICE_DISK_FULL = 7,
    NOTICE_INVALID_NAME = 8,
    // A printer command that took the whole printout and then failed.
    NOTICE_PRINTER_ERROR = 9,
    // Another program holds the directory FILE CHANGE was to move to.
    NOTICE_IN_USE = 10,
};

enum SearchNoticeNumber : int {
    SEARCH_NOT_FOUND = 1,
    SEARCH_NO_RECORD = 2,
    SEARCH_ALARM_CLASH = 3,
    SEARCH_TOO_MANY_TERMS = 4,
};

enum FileOpKind : int { FILE_OP_OPEN = 1, FILE_OP_READ = 2, FILE_OP_WRITE = 3 };

extern const char* const fatal_texts[10];
extern const char notice_texts[11][28];
extern const char search_notice_texts[5][32];
extern const char* const PRESS_ESC_TEXT;

// Waits until Esc is pressed (the keys before it are passed over).
void wait_for_esc();

// Shuts down in order, prints the text and ends with exit code 1; 0 does nothing.
void fatal_error(int number);
void notice_box(int number);
// A notice of two lines of the program's own (27 characters each) in the
// notice's place, waiting for Esc as notice_box does.
void notice_lines(const char* first, const char* second);
// status: 0 success, -1 short write, else a DOS error.  Result 0 or -1.
int report_file_result(int status, int kind);
// Result: a mode request (1-8 as decode_command gives them), 0 (CLEAR),
// -1 (Left/Right), or the character that starts a new search text.
int search_notice(int number);
void alarm_notice();

// Hooks the upper layers register so that this layer can give the screen
// back to the mode and reach the FUNCTION menu.  The running mode's
// entries come from its ModeTable (screen/mode_table.h), put in by the
// mode loop.
struct MessageHooks {
    // The program's orderly shut-down steps, run by fatal_error before it prints.
    void (*shutdown)() = nullptr;
    // notice_box step 5: gives the screen back to the running mode.
    void (*notice_closed)() = nullptr;
    // search_notice: Right or Left redraws what the mode showed.
    void (*redraw_mode)() = nullptr;
    // search_notice: FUNCTION opens the menu with only CODE; returns the code (0 none).
    int (*code_menu)() = nullptr;
    // Whether the calendar's months reach row 20 under a notice box (which
    // then erases that row too).
    bool (*notice_reaches_row_20)() = nullptr;
};
extern MessageHooks message_hooks;

// While one lives, the notices give the screen back to no mode: what the
// running mode would draw is not what stands behind them (an entry moving
// between the areas has the other area's pair open, or none).
struct QuietNotices {
    QuietNotices();
    ~QuietNotices();
    QuietNotices(const QuietNotices&) = delete;
    QuietNotices& operator=(const QuietNotices&) = delete;
};

}  // namespace kem
