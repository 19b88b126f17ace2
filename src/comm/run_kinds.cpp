/*
 * Opens, saves, closes and titles one kind's files at a time for runs that pass through several
 * kinds. Kinds 1 to 4 share the handles and entry count in kind_state, while the calendar lives in
 * calendar_data, so a run closes one kind before it opens the next.
 */
#include "comm/run_kinds.h"

#include "addressbook/book_profile.h"
#include "addressbook/card_groups.h"
#include "schedule/calendar_data.h"
#include "schedule/schedule_mode.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

bool pair_open() { return kind_state.data_handle >= 0 && kind_state.index_handle >= 0; }

bool any_month_highlighted() {
    for (int i = 0; i < calendar_data.month_count; ++i)
        if (month_day_bits(i) != 0) return true;
    return false;
}

}  // namespace

int open_run_kind(int kind, bool receiving) {
    if (kind == KIND_CALENDAR) {
        // Cleared first, so that a shortage left from an earlier kind is not taken for the
        // calendar's.
        kind_state.space_short = 0;
        int r = open_calendar_data(receiving ? 1 : 0, receiving ? 1 : 0);
        if (kind_state.space_short) return -1;
        return r == 0 && calendar_data.open ? 0 : -1;
    }
    if (kind == KIND_SCHEDULE) {
        open_schedule_files();
    } else {
        init_kind_state();
        select_kind_files(kind);
        open_kind_files();
        // The cards' group heads follow their EMPLOYER runs before a card
        // is placed among them, as in the mode.
        if (pair_open() && load_index() == 0 && kind == KIND_BUSINESS_CARD) repair_group_heads();
    }
    if (!pair_open()) return -1;
    // Short space gives -1 with the pair still open, so the caller has to close it; the receive
    // run does so.
    return kind_state.space_short ? -1 : 0;
}

void close_run_kind(int kind, bool receiving) {
    if (kind == KIND_CALENDAR) {
        if (!calendar_data.open) return;
        if (receiving)
            save_calendar_data();
        else
            close_calendar_data(1);
        return;
    }
    if (kind == KIND_SCHEDULE) {
        // The index is written while its files are still open.
        flush_schedule_index();
        close_schedule_files();
        return;
    }
    // Saving needs both files, but the close runs either way, also after an open that failed.
    if (pair_open()) flush_kind();
    close_kind_files();
}

bool run_kind_has_data(int kind) {
    // Months may be present without highlights; a calendar of only such months counts as having
    // nothing to send.
    if (kind == KIND_CALENDAR) return calendar_data.open && any_month_highlighted();
    return pair_open() && kind_state.entry_count > 0;
}

void draw_run_title(int kind) {
    fill_area(0, 4, 79, 20, 0);
    fill_area(4, 2, 38, 3, 0);
    draw_frame(4, 2, 38, 20);
    // Wipes the frame's top edge so that the title can stand in it; a kind outside 1 to 5 leaves
    // it blank.
    clear_cells(4, 2, 38, 2);
    if (kind >= KIND_TELEPHONE && kind <= KIND_MEMO) {
        const KindProfile& p = kind_profile(kind);
        put_text(p.title_col, 2, p.title, 2);
    } else if (kind == KIND_SCHEDULE) {
        put_text(13, 2, "*** SCHEDULE ***", 2);
    } else if (kind == KIND_CALENDAR) {
        put_text(13, 2, "*** CALENDAR ***", 2);
    }
}

void show_run_kind(int kind) {
    // The receive run calls this before open_run_kind, so the new title is already up if the open
    // fails.
    if (!kind_state.secret_set_active) show_tab(kind);
    set_running_kind(kind);
    draw_run_title(kind);
}

}  // namespace kem
