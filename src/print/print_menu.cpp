/*
 * Runs the print dialogue and leaves the printing itself to other functions. print_menu asks for
 * single items or a whole range, then the branch for the kind asks what else it needs, prints and
 * closes with end_print_run. The print functions return nonzero when a run was broken off, and
 * that becomes the cancelled flag. Esc at the first question skips the printing, but the selection
 * is still emptied and the screen area cleared.
 */
#include "print/print_menu.h"

#include "comm/comm_menu.h"
#include "comm/selection_screens.h"
#include "comm/transfer_state.h"
#include "print/print_output.h"
#include "platform/printer.h"
#include "print/print_runs.h"
#include "schedule/schedule_state.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "screen/screen.h"

namespace kem {

namespace {

// Esc can show in the command's mode or as a key, so both are tested.
bool is_escape(const Command& cmd, int16_t key) { return cmd.mode == MODE_ESC || key == KEY_ESC; }

// The chosen line in reverse.
void choose_line(int row, const char* text) {
    clear_cells(43, row, 73, row);
    put_text(44, row, text, 2);
}

// Waits for one of two keys: 1 or 2, 7 on Esc.
int one_or_two(int row1, const char* text1, int row2, const char* text2) {
    Command cmd;
    while (true) {
        // Any other key is ignored and the wait goes on.
        const int16_t key = wait_command(cmd);
        if (is_escape(cmd, key)) return 7;
        if (key == '1' || key == '2') {
            choose_line(key == '1' ? row1 : row2, key == '1' ? text1 : text2);
            return key - '0';
        }
    }
}

int print_choice(int kind) {
    // Kept in a variable because choose_line writes the same text again in reverse. The blanks
    // after MONTH make it 15 characters, as wide as the line for one data item.
    const char* first = kind == KIND_SCHEDULE   ? "1 ONE DATA ITEM"
                        : kind == KIND_CALENDAR ? "1 MONTH        "
                                                : "1 SELECTED DATA ITEMS";
    fill_area(43, 8, 73, 17, 0);
    clear_cells(42, 7, 74, 7);
    put_text(46, 7, "  P R I N T       ", 2);
    put_text(44, 9, first, 1);
    put_text(44, 11, "2 MODE DATA ITEMS", 1);
    return one_or_two(9, first, 11, "2 MODE DATA ITEMS");
}

// 1 with the titles, 2 without, 7 on Esc.  The question goes below the
// first choice, which stays in view.
int titles_choice() {
    fill_area(43, 13, 73, 17, 0);
    put_text(44, 14, "1 INCLUDE ENTRY TITLES", 1);
    put_text(44, 16, "2 DO NOT INCLUDE ENTRY TITLES", 1);
    return one_or_two(14, "1 INCLUDE ENTRY TITLES", 16, "2 DO NOT INCLUDE ENTRY TITLES");
}

void print_address_book(int kind, int choice) {
    bool titles = false;
    if (kind == KIND_TELEPHONE || kind == KIND_BUSINESS_CARD) {
        const int t = titles_choice();
        // No run has begun yet, so Esc returns without end_print_run.
        if (t == 7) return;
        titles = t == 1;
    }
    if (choice == 1) {
        if (select_items(PURPOSE_PRINT) != ANSWER_YES) return;
        end_print_run(print_entries(&transfer.selection, titles) != 0);
        return;
    }
    if (confirm_line(CONFIRM_MODE_PRINT) != ANSWER_YES) return;
    // A null selection makes print_entries go through every entry of the current kind.
    end_print_run(print_entries(nullptr, titles) != 0);
}

// Picking one item or month after another, each printed at once; Esc
// ends the picking.
template <typename Pick, typename Print>
void pick_and_print(Pick&& pick, Print&& print) {
    bool first = true;
    bool cancelled = false;
    // The order of the test matters: after a cancelled print, pick is not called again.
    while (!cancelled && pick() == ANSWER_YES) {
        cancelled = print(first) != 0;
        first = false;
        printer_push();
    }
    end_print_run(cancelled);
}

void print_schedule(int choice) {
    if (choice == 1) {
        pick_and_print([] { return pick_schedule_item(PURPOSE_PRINT); },
                       [](bool first) { return print_schedule_item(schedule.run.current, first); });
        return;
    }
    if (enter_period(KIND_SCHEDULE, PURPOSE_PRINT) != 0) return;
    end_print_run(print_schedule_period(transfer.period) != 0);
}

void print_calendar(int choice) {
    if (choice == 1) {
        // pick_month fills these before the print lambda reads them; both lambdas hold references,
        // so the variables must live until pick_and_print returns.
        int year = 0, month = 0;
        pick_and_print([&] { return pick_month(PURPOSE_PRINT, year, month); },
                       [&](bool first) { return print_one_month(year, month, first); });
        return;
    }
    if (enter_period(KIND_CALENDAR, PURPOSE_PRINT) != 0) return;
    end_print_run(print_month_period(transfer.period) != 0);
}

}  // namespace

void print_menu(int kind) {
    transfer.selection_purpose = PURPOSE_PRINT;
    const int choice = print_choice(kind);
    if (choice != 7) {
        if (kind == KIND_SCHEDULE)
            print_schedule(choice);
        else if (kind == KIND_CALENDAR)
            print_calendar(choice);
        else
            print_address_book(kind, choice);
    }
    // Done after Esc as well, so that items picked here do not stay selected for a later use.
    transfer.selection = SelectionList{};
    fill_area(42, 7, 74, 18, 0);
    redraw_mode();
}

void register_print_hooks() {
    // A hook set before (a test standing in for the printing) stays.
    if (!comm_hooks.print_menu) comm_hooks.print_menu = print_menu;
}

}  // namespace kem
