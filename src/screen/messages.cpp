/*
 * Shows framed messages on the right pane, holds the program until a key answers them, and lets
 * the hooks repaint what they covered. File operations hand their status to report_file_result,
 * which picks a notice or, for an open failure it doesn't recognise, ends in fatal_error. Search
 * notices work differently: the key that closes them is returned as a code, so the caller can act
 * on it.
 */
#include "screen/messages.h"

#include <cstdio>

#include "platform/dos_files.h"
#include "platform/system.h"
#include "screen/keys.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"

namespace kem {

// Each hook is tested before it is called, so one that is not set is simply skipped.
MessageHooks message_hooks;

namespace {
// QuietNotices alive.
int quiet_notices = 0;
}  // namespace

// A count rather than a flag, so that nested objects keep the repaint hooks silent until the last
// one is gone. The notices themselves still appear.
QuietNotices::QuietNotices() { ++quiet_notices; }
QuietNotices::~QuietNotices() { --quiet_notices; }

// Indexed by the fatal error number; a null entry prints nothing, but the program still exits.
const char* const fatal_texts[10] = {
    nullptr,
    nullptr,
    "MEMORY ERROR !",
    "CHANGE BUFFERS AND FILES VALUES IN CONFIG.SYS FILE.",
    "OPEN ERROR !",
    "WRITE PROTECT ERROR !",
    "DISK IS DAMAGED ! USE ANOTHER DISK.",
    "DISK FULL !!",
    "DRIVE NAME SPECIFICATION ERROR.",
    "NOT READY ERROR !!",
};

// Indexed by notice number. Each text is padded to 27 characters, which fills columns 45 to 71
// between the frame's sides at 44 and 72.
const char notice_texts[11][28] = {
    "     FILE NOT FOUND !!     ",
    "    NOT READY ERROR !!     ",
    "  WRITE PROTECT ERROR !!   ",
    "       READ ERROR !!       ",
    "      WRITE ERROR !!       ",
    "       OPEN ERROR !!       ",
    "       DATA FULL !!        ",
    "       DISK FULL !!        ",
    "INVALID DRIVE OR FILE NAME.",
    "     PRINTER ERROR !!      ",
    "DATA DIRECTORY IS IN USE !!",
};

// Padded to 31 characters to fill columns 43 to 73 inside search_notice's wider frame.
const char search_notice_texts[5][32] = {
    "",
    "    DATA ITEM NOT FOUND !!     ",
    "DATA ITEM NOT FOUND NO RECORD !",
    "",
    "  SEARCH SPECIFICATION ERROR.  ",
};

const char* const PRESS_ESC_TEXT = "PLEASE PRESS [ESC] KEY.";

namespace {

const char* const calendar_disk_full[3] = {
    "CANNOT RESERVE             ",
    "   HIGHLIGHTED DATE AREA   ",
    "       FOR CALENDAR DATA !!",
};
const char* const alarm_clash[2] = {"THAT TIME ALREADY       ", "SET FOR SCHEDULE ALARM !"};

bool in_calendar() { return prog.current_kind == KIND_CALENDAR; }

}  // namespace

void wait_for_esc() {
    Command cmd;
    while (true) {
        wait_command(cmd);
        if (cmd.mode == MODE_ESC) return;
    }
}

void fatal_error(int number) {
    if (number == 0) return;
    // Runs before the printing, so nothing the hook does to the screen can come after the message.
    if (message_hooks.shutdown) message_hooks.shutdown();
    if (number > 0 && number < 10 && fatal_texts[number]) {
        std::printf("\n%s\n\n", fatal_texts[number]);
        std::fflush(stdout);
    }
    program_exit(1);
}

namespace {

// The lines of a notice in their frame on the cleared right pane, until Esc.
void show_notice(const char* const* lines, int count) {
    const bool row_20 = in_calendar() && message_hooks.notice_reaches_row_20 && message_hooks.notice_reaches_row_20();
    // Both fills use the same bottom row, so the closing one clears all that the first one
    // covered.
    int bottom = row_20 ? 20 : 19;
    fill_area(42, 5, 74, bottom, 0);
    for (int i = 0; i < count; ++i) put_text(45, 10 + i, lines[i], 1);
    draw_frame(44, 9, 72, 10 + count);
    put_text(48, 19, PRESS_ESC_TEXT, 1);
    wait_for_esc();
    fill_area(42, 5, 74, bottom, 0);
    if (message_hooks.notice_closed && quiet_notices == 0) message_hooks.notice_closed();
}

}  // namespace

// An unknown number returns at once, without a box or a wait.
void notice_box(int number) {
    if (number < 0 || number > NOTICE_IN_USE) return;
    if (number == NOTICE_DISK_FULL && in_calendar()) {
        show_notice(calendar_disk_full, 3);
    } else {
        const char* line = notice_texts[number];
        show_notice(&line, 1);
    }
}

void notice_lines(const char* first, const char* second) {
    const char* const lines[2] = {first, second};
    show_notice(lines, 2);
}

// Returns 0 when the operation went through and -1 once a failure has been reported.
int report_file_result(int status, int kind) {
    hold_cursor_2(0);
    int result = 0;
    if (status == 0) {
        // A status of 0 is not enough: a write-protect critical error still counts as a failure.
        if (dos.critical_error_code == CRIT_WRITE_PROTECT) {
            notice_box(NOTICE_WRITE_PROTECT);
            result = -1;
        }
    } else if (kind == FILE_OP_OPEN) {
        if (status == DOS_FILE_NOT_FOUND || status == DOS_PATH_NOT_FOUND)
            notice_box(NOTICE_INVALID_NAME);
        else if (dos.critical_error_code == CRIT_NOT_READY)
            notice_box(NOTICE_NOT_READY);
        else if (dos.critical_error_code == CRIT_WRITE_PROTECT)
            notice_box(NOTICE_WRITE_PROTECT);
        else
            fatal_error(FATAL_OPEN);
        result = -1;
    } else if (kind == FILE_OP_READ) {
        notice_box(NOTICE_READ_ERROR);
        result = -1;
    } else {
        // For operations other than open and read, a status of -1 stands for a full disk and any
        // other nonzero status for a write error.
        notice_box(status == -1 ? NOTICE_DISK_FULL : NOTICE_WRITE_ERROR);
        result = -1;
    }
    hold_cursor_2(1);
    return result;
}

// Returns the mode request, 0 for clear, -1 for Left or Right, the character typed, 0xF0 for
// Enter, 0xB2 for combine, or the code menu's result. Keys that fit none of these leave the notice
// open.
int search_notice(int number) {
    hold_cursor(0);
    // The schedule's box sits one row lower, and the erased area starts three rows above it: row 6
    // there, row 5 elsewhere.
    int r = prog.current_kind == KIND_SCHEDULE ? 9 : 8;
    auto erase = [r] { fill_area(42, r - 3, 74, 19, 0); };
    erase();
    if (number == SEARCH_ALARM_CLASH) {
        put_text(46, r + 1, alarm_clash[0], 1);
        put_text(46, r + 2, alarm_clash[1], 1);
        draw_frame(45, r, 70, r + 3);
    } else if (number >= 1 && number <= 4) {
        put_text(43, r + 1, search_notice_texts[number], 1);
        draw_frame(42, r, 74, r + 2);
    }
    int result = 0;
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        mode_bar_key(key);
        if (cmd.mode != MODE_NONE) {
            erase();
            result = cmd.mode;
            break;
        }
        if (cmd.bar == CMD_CLEAR) {
            erase();
            result = 0;
            break;
        }
        if (key == KEY_RIGHT || key == KEY_LEFT) {
            erase();
            if (message_hooks.redraw_mode && quiet_notices == 0) message_hooks.redraw_mode();
            result = -1;
            break;
        }
        if ((key >= 32 && key <= 127) || key == KEY_ENTER) {
            erase();
            // 0xF0 lies outside 32-127, so Enter can't be mistaken for a typed character.
            result = key == KEY_ENTER ? 0xF0 : key;
            break;
        }
        if (cmd.bar == CMD_COMBINE && (prog.current_kind == KIND_TELEPHONE || prog.current_kind == KIND_BUSINESS_CARD)) {
            erase();
            result = 0xB2;
            break;
        }
        if (cmd.bar == CMD_FUNCTION) {
            // The menu opens while the notice is still up; the area is erased only after it
            // returns.
            int code = message_hooks.code_menu ? message_hooks.code_menu() : 0;
            erase();
            result = code;
            break;
        }
    }
    hold_cursor(1);
    return result;
}

// Draws the same box as search_notice does for an alarm clash in the schedule, but any key ends
// it, that key is dropped, and the box stays on the screen.
void alarm_notice() {
    hold_cursor(0);
    fill_area(42, 6, 74, 19, 0);
    put_text(46, 10, alarm_clash[0], 1);
    put_text(46, 11, alarm_clash[1], 1);
    draw_frame(45, 9, 70, 12);
    wait_key();
    hold_cursor(1);
}

}  // namespace kem
