// The calendar's FUNCTION menu items: the highlights of one month cleared,
// the chosen weekdays highlighted over a range of months, every month up
// to a month cleared, FILE CHANGE's reopening, and the hand-over of DATA
// COMMUNICATION.
#include "calendar/calendar_mode.h"
#include "calendar/calendar_ops.h"
#include "calendar/calendar_view.h"
#include "calendar/month_ranges.h"
#include "function_menu/file_change.h"
#include "function_menu/function_menu.h"
#include "platform/video.h"
#include "schedule/date_fields.h"
#include "schedule/schedule_screen.h"
#include "schedule/schedule_state.h"
#include "screen/keys.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

CalendarRun& run = calendar.run;

// What a range operation ended with.
enum class RangeEnd : int8_t { DONE, CANCELLED, MODE };

// The months again without a cursor, the week strip on day 1 of the first
// month, under the pane's own title.
void show_without_cursor(const CalendarPosition& p) {
    restore_calendar_title();
    run.pos = p;
    run.pos.day = 0;
    run.pos.half = 0;
    draw_calendar_months();
    draw_calendar_week();
}

void finish_range(RangeEnd end, int mode) {
    show_without_cursor(run.pos);
    if (end == RangeEnd::MODE) leave_calendar(mode);
    // CALENDAR picked on the mode bar ended the operation.
    if (mode == KIND_CALENDAR) draw_calendar_key_bar();
}

// The mode requests that end the calendar from inside an operation; the
// others (CALENDAR again, Esc) only end the operation.
bool leaves_mode(int r) { return (r >= KIND_TELEPHONE && r <= KIND_SCHEDULE) || r == KIND_QUIT; }

RangeEnd range_end_of(int r, int& mode) {
    mode = r;
    if (r == 0) return RangeEnd::DONE;
    return leaves_mode(r) ? RangeEnd::MODE : RangeEnd::CANCELLED;
}

// Y or y, N or n, Esc (a mode picked on the mode bar counts as no).
bool confirmed(int& mode) {
    Command cmd;
    while (true) {
        const int16_t key = wait_command(cmd);
        mode_bar_key(key);
        if (key == 'Y' || key == 'y') return true;
        if (key == 'N' || key == 'n' || cmd.mode == MODE_ESC) return false;
        if (prog.key_bar_state == BAR_MODE_SELECT && (leaves_mode(cmd.mode) || cmd.mode == KIND_CALENDAR)) {
            mode = cmd.mode;
            return false;
        }
    }
}

void one_month_clear() {
    store_shown_pair();
    int y = 0, m = 0;
    cursor_month(run.pos, y, m);
    clear_month_highlights(y, m);
    commit_highlights();
    show_without_cursor(pair_showing(y, m, 0));
}

void months_clear() {
    store_shown_pair();
    set_calendar_title(42, "MULTIPLE MONTH HIGHLIGHT CLEAR");
    fill_area(39, 5, 74, 20, 0);
    put_text(41, 6, "FROM:      1901 - 1", 1);
    put_char(56, 8, 221, 1);
    DateEntryResult to;
    int mode = 0;
    RangeEnd end = range_end_of(month_range_entry(RANGE_YEAR_MONTH, to), mode);
    if (end == RangeEnd::DONE) {
        put_text(62, 8, "YES[Y]/NO[N]", 1);
        mode = 0;
        if (confirmed(mode)) {
            clear_months_up_to(to.year, to.month);
            commit_highlights();
        } else if (leaves_mode(mode)) {
            end = RangeEnd::MODE;
        }
    }
    finish_range(end, mode);
}

// One line of the weekday choice.
void draw_weekday_line(int w, bool chosen, bool under_cursor) {
    const int row = 7 + 2 * w;
    const int style = under_cursor ? 2 : 1;
    put_text(48, row, weekday_long_names[w], style);
    put_char(57, row, ' ', style);
    put_text(58, row, chosen ? "[SET]" : "[   ]", style);
}

// The weekdays to highlight: 0 when the choice was left, with the mode
// request that left it in mode (0 for Esc).
WeekdaySet choose_weekdays(int& mode) {
    fill_area(39, 5, 74, 20, 0);
    WeekdaySet chosen = 0;
    int at = 0;
    for (int w = 0; w < 7; ++w) draw_weekday_line(w, false, w == at);
    Command cmd;
    mode = 0;
    while (true) {
        const int16_t key = wait_command(cmd);
        mode_bar_key(key);
        if (cmd.mode == MODE_ESC) return 0;
        if (prog.key_bar_state == BAR_MODE_SELECT && (leaves_mode(cmd.mode) || cmd.mode == KIND_CALENDAR)) {
            mode = cmd.mode;
            return 0;
        }
        const int before = at;
        if (cmd.move == MOVE_UP && at > 0) --at;
        if (cmd.move == MOVE_DOWN && at < 6) ++at;
        if (cmd.bar == CMD_MARK || cmd.bar == CMD_ENTER) {
            chosen = static_cast<WeekdaySet>(chosen ^ (1u << at));
            draw_weekday_line(at, (chosen >> at) & 1u, true);
        }
        if (cmd.bar == CMD_SET && chosen != 0) return chosen;
        if (at != before) {
            draw_weekday_line(before, (chosen >> before) & 1u, false);
            draw_weekday_line(at, (chosen >> at) & 1u, true);
        }
    }
}

void months_set() {
    store_shown_pair();
    const Date from = schedule.kept;
    set_calendar_title(43, "MULTIPLE MONTH HIGHLIGHT SET");
    fill_area(39, 5, 74, 20, 0);
    put_text(41, 6, "FROM:", 1);
    put_number(52, 6, "%4d", from.year, 1);
    put_char(57, 6, '-', 1);
    put_number(59, 6, "%-2d", from.month, 1);
    put_char(56, 8, 221, 1);
    DateEntryResult to;
    int mode = 0;
    RangeEnd end = range_end_of(month_range_entry(RANGE_YEAR_MONTH, to), mode);
    if (end == RangeEnd::DONE) {
        const WeekdaySet weekdays = choose_weekdays(mode);
        if (weekdays == 0) {
            end = leaves_mode(mode) ? RangeEnd::MODE : RangeEnd::CANCELLED;
        } else {
            fill_area(44, 9, 71, 13, 0);
            draw_frame(44, 9, 71, 13);
            put_text(46, 11, "NOW SETTING HIGHLIGHTS !", 1);
            // Shown on the terminal while the months are worked through.
            video_refresh();
            highlight_weekdays(from.year, from.month, to.year, to.month, weekdays);
            commit_highlights();
        }
    }
    finish_range(end, mode);
}

// The names FILE CHANGE gave: the calendar saved under the old ones first,
// then the schedules and the calendar opened under the new ones, or under
// the old ones again when that fails.
void reopen_after_file_change() {
    store_shown_pair();
    if (!kind_state.space_short && save_calendar_data() != 0) {
        // Nothing moves to names whose calendar could not take the old
        // highlights; what is shown stays, but cannot be changed.
        revert_file_change();
        if (prog.in_flag) toggle_in();
        show_without_cursor(run.pos);
        return;
    }
    kind_state.space_short = 0;
    if (load_schedule_indexes() != 0 || open_calendar_data(1, 0) != 0) {
        revert_file_change();
        kind_state.space_short = 0;
        load_schedule_indexes();
        open_calendar_data(1, 0);
    }
    if (prog.in_flag && !highlights_allowed()) toggle_in();
    run.pair.highlight = {};
    show_without_cursor(run.pos);
}

void communication() {
    if (!calendar_hooks.communication_menu) {
        // Nothing behind the item yet: as if the menu had been left.
        draw_calendar_months();
        return;
    }
    draw_pair_day(run.pos, false);
    run.pos.day = 0;
    run.pos.half = 0;
    const int r = calendar_hooks.communication_menu(KIND_CALENDAR);
    if (request_transfer(r))
        run.leave = true;
    else
        calendar_redraw();
}

}  // namespace

void calendar_function_menu() {
    MenuContext ctx = menu_context(KIND_CALENDAR);
    ctx.any_highlight = any_highlight() == 0;
    ctx.cursor_month_highlight = month_has_highlight(1) == 0;
    const int item = function_menu(ctx);
    // The range operations start from the month the cursor stands in.
    schedule.kept = cursor_date(run.pos);
    switch (item) {
    case ITEM_COMMUNICATION: communication(); break;
    case ITEM_FILE_CHANGE: reopen_after_file_change(); break;
    case ITEM_MONTH_CLEAR: one_month_clear(); break;
    case ITEM_MONTHS_CLEAR: months_clear(); break;
    case ITEM_MONTHS_SET: months_set(); break;
    default:
        restore_calendar_title();
        draw_calendar_months();
        break;
    }
}

}  // namespace kem
