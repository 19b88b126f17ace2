#include "calendar/calendar_mode.h"

#include <cstddef>

#include "calendar/calendar_ops.h"
#include "calendar/calendar_view.h"
#include "function_menu/function_menu.h"
#include "schedule/date_fields.h"
#include "schedule/day_marks.h"
#include "schedule/schedule_state.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

CalendarState calendar;
CalendarHooks calendar_hooks;

void reset_calendar_state() { calendar = CalendarState{}; }

namespace {

CalendarRun& run = calendar.run;

// ---------------------------------------------------------------- hooks

// A notice erased the right pane's data area: the months come back.
void notice_closed() {
    if (!run.running || !run.screen_up || run.drawing) return;
    draw_calendar_months();
}

bool months_shown() { return run.running && run.screen_up; }

void redraw_whole_screen() {
    if (!run.running || !run.screen_up) return;
    draw_calendar_frames();
    draw_calendar_week();
    draw_calendar_months();
}

// ---------------------------------------------------------------- keys

// The cursor goes (with the pair when it moved out of it); the old day
// loses its cursor, and the week strip follows the new day when asked.
void move_to(const CalendarPosition& np, bool week_always) {
    if (np == run.pos) return;
    if (np.year != run.pos.year || np.month != run.pos.month) {
        show_position(np);
        return;
    }
    const Date old = cursor_date(run.pos);
    const bool had_cursor = has_cursor(run.pos);
    draw_pair_day(run.pos, false);
    run.pos = np;
    draw_pair_day(run.pos, true);
    if (week_always || !had_cursor || !(week_sunday(old) == week_sunday(cursor_date(np)))) draw_calendar_week();
}

void cursor_step(int step) {
    if (prog.in_flag) store_shown_pair();
    CalendarPosition np = run.pos;
    if (move_cursor(np, step)) move_to(np, true);
}

void typed_digit(int digit) {
    CalendarPosition np = run.pos;
    if (type_day(np, digit)) move_to(np, false);
}

void page(bool down) { show_position(down ? page_down(run.pos) : page_up(run.pos)); }

// CALENDAR chosen again: a cursor goes, without one the pair moves on.
void calendar_again() {
    draw_calendar_key_bar();
    if (has_cursor(run.pos)) {
        draw_pair_day(run.pos, false);
        run.pos.day = 0;
        run.pos.half = 0;
        return;
    }
    page(true);
}

// F1: a date to go to.
void date_to_show() {
    fill_area(39, 5, 74, 20, 0);
    DateEntryResult d;
    int last = 0;
    const int r = date_entry(d, last);
    if (r == -1) {
        leave_calendar(last);
        return;
    }
    // CALENDAR picked on the mode bar ended the entry: the bar is ours again.
    if (last == KIND_CALENDAR) draw_calendar_key_bar();
    if (last == MODE_ESC || r < 2) {
        // Nothing to go to: the months as they were.
        draw_calendar_months();
        return;
    }
    show_position(pair_showing(d.year, d.month, r == 3 ? d.day : 0));
}

void in_out() {
    if (prog.in_flag) {
        toggle_in();
        return;
    }
    if (kind_state.space_short) {
        // The highlights could not be saved: they stay as they are.
        notice_box(NOTICE_DISK_FULL);
        return;
    }
    if (highlights_allowed()) toggle_in();
}

// SET or Enter: the cursor day's highlight turned over and saved.
void toggle_highlight() {
    if (!prog.in_flag || !has_cursor(run.pos)) return;
    auto& flag = run.pair.highlight[static_cast<std::size_t>(run.pos.half)][static_cast<std::size_t>(run.pos.day - 1)];
    flag = flag ? 0 : 1;
    const Date d = cursor_date(run.pos);
    const int w = weekday_of(d);
    put_text(5, 7 + 2 * w, weekday_names[w], flag ? 2 : 1);
    draw_pair_day(run.pos, true);
    store_shown_pair();
    commit_highlights();
}

void handle_mode(int mode) {
    switch (mode) {
    case KIND_TELEPHONE:
    case KIND_BUSINESS_CARD:
    case KIND_MEMO:
    case KIND_SCHEDULE:
    case KIND_QUIT: leave_calendar(mode); break;
    case KIND_CALENDAR: calendar_again(); break;
    default: break;  // Esc, and F9, which the calendar does not have
    }
}

void handle_bar(int bar) {
    switch (bar) {
    case CMD_CLEAR: date_to_show(); break;
    case CMD_IN_OUT: in_out(); break;
    case CMD_SET:
    case CMD_ENTER: toggle_highlight(); break;
    case CMD_FUNCTION: calendar_function_menu(); break;
    default: break;
    }
}

void handle_move(int move) {
    switch (move) {
    case MOVE_PGDN: page(true); break;
    case MOVE_PGUP: page(false); break;
    case MOVE_UP: cursor_step(-7); break;
    case MOVE_DOWN: cursor_step(7); break;
    default: break;
    }
}

}  // namespace

// ------------------------------------------------------- shared steps

void draw_calendar_key_bar() { show_mode_key_bar(KIND_CALENDAR); }

void store_shown_pair() { store_month_pair(run.pair); }

bool commit_highlights() {
    if (commit_calendar_data() == 0) return true;
    // The table is back as the disk holds it.
    if (kind_state.space_short && prog.in_flag) toggle_in();
    draw_calendar_months();
    draw_calendar_week();
    return false;
}

void show_position(const CalendarPosition& p) {
    store_shown_pair();
    run.pos = p;
    draw_calendar_months();
    draw_calendar_week();
}

bool highlights_allowed() { return !kind_state.space_short && calendar_data.open; }

void leave_calendar(int mode) {
    take_mode_choice(mode, kind_state.secret_set_active != 0);
    run.leave = true;
}

int load_schedule_indexes() {
    init_kind_state();
    select_kind_files(KIND_SCHEDULE);
    int result = -1;
    if (open_kind_files() >= 0 && kind_state.data_handle >= 0 && kind_state.index_handle >= 0) {
        load_index();
        // Whatever the load had to mend is kept; the calendar itself never
        // changes the schedule.
        flush_kind();
        result = 0;
    }
    close_kind_files();
    // The other area: the open set's names inside the secret area, the
    // secret set's outside it.
    if (kind_state.secret_set_active)
        read_other_area_index(prog.file_names[FILE_SCH].data(), prog.file_names[FILE_SMK].data());
    else
        read_other_area_index(prog.secret_names[6].data(), prog.secret_names[7].data());
    return result;
}

int month_has_highlight(int which) {
    const CalendarPosition& p = run.pos;
    std::size_t half = 0;
    if (which == 1) {
        if (!has_cursor(p)) return -1;
        half = static_cast<std::size_t>(p.half);
    } else if (which == 0) {
        half = has_cursor(p) && p.half == 1 ? 1 : 0;
    } else {
        return -1;
    }
    for (uint8_t f : run.pair.highlight[half])
        if (f) return 0;
    return -1;
}

void calendar_redraw() {
    if (!run.running) return;
    restore_calendar_title();
    draw_calendar_months();
}

void calendar_mode_start(int quiet) {
    run = CalendarRun{};
    run.running = true;
    if (!kind_state.secret_set_active) note_tab_shown(KIND_CALENDAR);
    fill_area(0, 4, 79, 20, 0);
    if (prog.search_flag) toggle_search();
    // Straight from the schedule the calendar shows the schedule's date.
    const bool from_schedule = schedule.left_for == KIND_CALENDAR && schedule.kept_set;
    schedule.left_for = 0;
    load_schedule_indexes();
    if (!kind_state.space_short) open_calendar_data(1, quiet);
    // Highlights cannot be changed where they cannot be saved.
    if (prog.in_flag && !highlights_allowed()) toggle_in();
    draw_calendar_key_bar();
    put_text(5, 21, prog.in_flag ? " I N " : "     ", prog.in_flag ? 2 : 1);
    if (from_schedule) {
        const Date k = clamp_to_range(schedule.kept);
        run.pos = pair_showing(k.year, k.month, k.day);
    } else {
        const Date t = today_from_clock();
        run.pos = pair_showing(t.year, t.month, 0);
        schedule.kept = t;
        schedule.kept_set = true;
    }
    draw_calendar_frames();
    draw_calendar_week();
    draw_calendar_months();
    run.screen_up = true;
}

void calendar_mode_key(int16_t key) {
    if (key == KEY_NONE || key == KEY_SHIFT_F1) return;
    mode_bar_key(key);
    Command cmd;
    decode_command(key, cmd);
    if (cmd.mode != MODE_NONE) {
        handle_mode(cmd.mode);
    } else if (cmd.bar != CMD_NONE) {
        handle_bar(cmd.bar);
    } else if (cmd.move != MOVE_NONE) {
        handle_move(cmd.move);
    } else if (key == KEY_LEFT || key == KEY_RIGHT) {
        // Without a cursor Left and Right place it as Up and Down do.
        cursor_step(key == KEY_LEFT ? -1 : 1);
    } else if (key >= '0' && key <= '9') {
        typed_digit(key - '0');
    }
    if (prog.receive_request || prog.transmit_all_request) run.leave = true;
}

void calendar_mode_end() {
    cursor_enable(0);
    store_shown_pair();
    if (!kind_state.space_short)
        save_calendar_data();
    else
        close_calendar_data(0);
    if (prog.current_kind != KIND_QUIT) fill_area(38, 20, 75, 21, 0);
    if (has_cursor(run.pos)) {
        schedule.kept = cursor_date(run.pos);
        schedule.kept_set = true;
    } else {
        // The schedule starts at today next time.
        schedule.kept_set = false;
    }
    run.screen_up = false;
    run.running = false;
}

const ModeTable calendar_mode{
    .run = calendar_driver,
    .notice_closed = notice_closed,
    .notice_reaches_row_20 = months_shown,
    .redraw_screen = redraw_whole_screen,
};

int calendar_driver(int quiet) {
    calendar_mode_start(quiet);
    Command cmd;
    while (!run.leave) calendar_mode_key(wait_command(cmd));
    calendar_mode_end();
    return 0;
}

}  // namespace kem
