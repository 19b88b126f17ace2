/*
 * Runs the communication menu over whichever mode is active, and turns the user's choice into
 * either an action done here or a return code the mode must act on. data_communication draws the
 * box and waits for a key; transmit_choice then reuses the same box for the second question, and
 * its answer goes to transmit_run. Transmitting, hardware parameters and printing are started from
 * here, while RECEIVE is only reported to the caller. The modes reach the menu through hooks that
 * register_comm_hooks fills in.
 */
#include "comm/comm_menu.h"

#include "addressbook/book_driver.h"
#include "addressbook/book_state.h"
#include "calendar/calendar_mode.h"
#include "calendar/calendar_state.h"
#include "comm/transfer_state.h"
#include "comm/transmit_runs.h"
#include "link/hardware_params.h"
#include "link/serial_driver.h"
#include "schedule/calendar_data.h"
#include "schedule/schedule_mode.h"
#include "schedule/schedule_state.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

CommHooks comm_hooks;

void reset_comm_state() {
    comm_hooks = CommHooks{};
    reset_transfer_state();
}

namespace {

constexpr int BOX_LEFT = 42, BOX_TOP = 7, BOX_RIGHT = 74, BOX_BOTTOM = 18;

// The table may hold months whose day bits are all zero, so counting the entries is not enough;
// one nonzero month settles it.
bool any_highlighted_month() {
    for (int i = 0; i < calendar_data.month_count; ++i)
        if (month_day_bits(i) != 0) return true;
    return false;
}

// The mode has something a TRANSMIT of its own can send.
bool mode_has_data(int kind) {
    if (kind == KIND_CALENDAR) return any_highlighted_month();
    return kind_state.entry_count > 0;
}

void draw_box_bar(const char* title) {
    clear_cells(BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_TOP);
    put_text(46, BOX_TOP, title, 2);
}

// The chosen line in reverse.
void choose_line(int row, const char* text) {
    clear_cells(43, row, 73, row);
    put_text(44, row, text, 2);
}

// Choosing FUNCTION again, by F6 or on the bar, closes the menu just as Esc and F10 do. The
// TRANSMIT box does not use this test and closes on Esc alone.
bool leaves(const Command& cmd, int16_t key) {
    return cmd.mode == MODE_ESC || key == KEY_ESC || key == KEY_F6 || key == KEY_F10 || cmd.bar == CMD_FUNCTION;
}

}  // namespace

void redraw_mode() {
    // The schedule and the calendar are redrawn only while their drivers run, so a call made
    // outside them leaves the screen untouched.
    switch (prog.current_kind) {
    case KIND_TELEPHONE:
    case KIND_BUSINESS_CARD:
    case KIND_MEMO: redraw_book_screen(); break;
    case KIND_SCHEDULE:
        if (schedule.run.running) draw_schedule_screen();
        break;
    case KIND_CALENDAR:
        if (calendar.run.running) calendar_redraw();
        break;
    default: break;
    }
}

int transmit_choice(int kind) {
    const bool offered = mode_has_data(kind);
    const char* first = kind == KIND_SCHEDULE   ? "1 ONE DATA ITEM"
                        : kind == KIND_CALENDAR ? "1 MONTH        "
                                                : "1 SELECTED DATA ITEMS";
    fill_area(43, 8, 73, 17, 0);
    clear_cells(BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_TOP);
    put_text(46, BOX_TOP, "  T R A N S M I T ", 2);
    if (offered) {
        put_text(44, 9, first, 1);
        put_text(44, 11, "2 MODE DATA ITEMS", 1);
    }
    put_text(44, 13, "3 ALL DATA ITEMS", 1);
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        if (cmd.mode == MODE_ESC || key == KEY_ESC) {
            // The mode's screen is restored here, which is why the caller can return at once on 7.
            redraw_mode();
            return 7;
        }
        if ((key == '1' || key == '2') && offered) {
            choose_line(key == '1' ? 9 : 11, key == '1' ? first : "2 MODE DATA ITEMS");
            return key - '0';
        }
        if (key == '3') {
            choose_line(13, "3 ALL DATA ITEMS");
            return 3;
        }
    }
}

int data_communication(int kind) {
    const bool in_state = prog.in_flag != 0;
    // PRINT is offered in the calendar even with nothing highlighted; the other kinds need at
    // least one entry.
    const bool print = kind == KIND_CALENDAR || kind_state.entry_count > 0;
    fill_area(BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_BOTTOM, 0);
    draw_frame(BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_BOTTOM);
    draw_box_bar("DATA COMMUNICATION");
    put_text(44, 9, "1 TRANSMIT", 1);
    if (in_state) put_text(44, 11, "2 RECEIVE", 1);
    put_text(44, 13, "3 SET HARDWARE PARAMETERS", 1);
    if (print) put_text(44, 15, "4 PRINT", 1);
    Command cmd;
    int choice = 0;
    while (choice == 0) {
        int16_t key = wait_command(cmd);
        if (leaves(cmd, key)) {
            choice = 7;
        } else if (key == '1') {
            choice = CHOICE_TRANSMIT;
            choose_line(9, "1 TRANSMIT");
        } else if (key == '2' && in_state) {
            choice = CHOICE_RECEIVE;
            choose_line(11, "2 RECEIVE");
        } else if (key == '3') {
            choice = CHOICE_PARAMETERS;
            choose_line(13, "3 SET HARDWARE PARAMETERS");
        } else if (key == '4' && print) {
            choice = CHOICE_PRINT;
            choose_line(15, "4 PRINT");
        }
    }
    // The code 7 for leaving serves only inside this function; the shared state records it as 0,
    // no choice.
    transfer.comm_choice = static_cast<int16_t>(choice == 7 ? 0 : choice);
    switch (choice) {
    case CHOICE_TRANSMIT: {
        int c = transmit_choice(kind);
        if (c == 7) return 0;
        // A result of 1 is passed on to the mode with the serial vectors left as they are. After
        // any other result the run is over and the vectors are put back before the mode continues.
        if (transmit_run(c) == 1) return 1;
        restore_serial_vectors();
        return 0;
    }
    // The box stays on the screen: nothing is redrawn here, since the mode takes over with its own
    // request.
    case CHOICE_RECEIVE: return 2;
    case CHOICE_PARAMETERS:
        // The flag is true only when the address book is running with its data box open and the
        // kind is one of the two named; a memo gives false even with the box open.
        set_hardware_parameters(book.running && book.data_box_open &&
                                (kind == KIND_TELEPHONE || kind == KIND_BUSINESS_CARD));
        redraw_mode();
        return 0;
    case CHOICE_PRINT:
        if (comm_hooks.print_menu) {
            comm_hooks.print_menu(kind);
            return 0;
        }
        // Printing is not there yet: the menu simply closes.
        [[fallthrough]];
    // Reached on leaving with 7, and by PRINT while no print hook is set. The box is blanked first
    // because redraw_mode draws nothing for a schedule or calendar that is not running.
    default:
        fill_area(BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_BOTTOM, 0);
        redraw_mode();
        return 0;
    }
}

void register_comm_hooks() {
    // A hook set before (a test standing in for the menu) stays.
    if (!book_hooks.communication_menu) book_hooks.communication_menu = data_communication;
    if (!schedule_hooks.communication_menu) schedule_hooks.communication_menu = data_communication;
    if (!calendar_hooks.communication_menu) calendar_hooks.communication_menu = data_communication;
}

}  // namespace kem
