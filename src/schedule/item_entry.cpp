#include "schedule/item_entry.h"

#include <algorithm>

#include "function_menu/function_menu.h"
#include "schedule/schedule_mode.h"
#include "schedule/schedule_screen.h"
#include "schedule/time_fields.h"
#include "screen/editor.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr uint8_t CH_MARK = 16;
constexpr uint8_t CH_ALARM = 220;
constexpr int ALARM_LABEL = 52;
constexpr int ALARM_HOUR = 58;
constexpr int ALARM_MINUTE = 61;

ScheduleRun& run = schedule.run;
ItemEntryState& entry = schedule.run.entry;

// ------------------------------------------------------------- drawing

// The display line on the top row of the text.
int text_top() { return std::max(0, run.cursor.line - (run.cursor.row - LIST_TOP)); }

// The alarm line stands on the row after the text (and after the line the
// cursor is on, which may be a new empty one).
int alarm_line_row(int top, int cursor_line) {
    int lines = std::max({line_count(run.item.lines.data()), cursor_line + 1, 1});
    return LIST_TOP + lines - top;
}

void put_alarm_time(int row) {
    const ClockTime& a = run.item.alarm;
    fill_area(ALARM_HOUR, row, ALARM_MINUTE + 1, row, 0);
    if (a.hour >= 0) put_number(ALARM_HOUR, row, "%2d", a.hour, 1);
    put_char(ALARM_HOUR + 2, row, ':', 1);
    if (a.minute >= 0) put_number(ALARM_MINUTE, row, "%02d", a.minute, 1);
}

// Moves the alarm line behind the text as the text grows and shrinks.  The
// text's rows belong to the editor: an old alarm row that the text now
// covers has been drawn over already, one below it is erased.
void place_alarm_line(int top, int cursor_line) {
    const int row = alarm_line_row(top, cursor_line);
    if (entry.alarm_row >= 0 && entry.alarm_row != row && entry.alarm_row >= row)
        fill_area(TEXT_LEFT, entry.alarm_row, 74, entry.alarm_row, 0);
    entry.alarm_row = -1;
    if (!run.item.alarm_set || row > LIST_BOTTOM) return;
    fill_area(TEXT_LEFT, row, 74, row, 0);
    put_text(ALARM_LABEL, row, "ALARM ", 1);
    put_alarm_time(row);
    entry.alarm_row = row;
}

void place_alarm_line() { place_alarm_line(text_top(), run.cursor.line); }

// The editor's turn changed the text or scrolled it.
void text_view_changed(int first_line, int cursor_row) {
    place_alarm_line(first_line, first_line + cursor_row - LIST_TOP);
}

void draw_mark() { put_char(42, LIST_TOP, run.item.mark ? CH_MARK : ' ', 1); }

void alarm_off() {
    run.item.alarm_set = false;
    run.item.alarm = ClockTime{};
    put_char(48, LIST_TOP, ' ', 1);
    if (entry.alarm_row >= 0) fill_area(TEXT_LEFT, entry.alarm_row, 74, entry.alarm_row, 0);
    entry.alarm_row = -1;
}

void draw_entry_date_line() {
    if (run.item.term)
        draw_term_range();
    else
        draw_date_line(run.item.date);
}

// ------------------------------------------------------- opening, closing

void open_entry() {
    schedule_search_off();
    run.view = ScheduleView::TYPING;
    run.current = -1;
    entry.open = true;
    entry.alarm_row = -1;
    ScheduleDrawing dr;
    set_schedule_header("DATA INPUT");
    draw_entry_date_line();
    draw_entry_layout();
    cursor_enable(1);
}

void close_entry() {
    entry = ItemEntryState{};
    editor.input_view_changed = nullptr;
}

// The entry given up: the item and its text go, the schedule screen draws
// what comes next.
void abandon() {
    close_entry();
    empty_schedule_item(run.item);
    empty_typed_text();
}

// A new empty item on the same date (the entry stays open).
void new_item() {
    empty_schedule_item(run.item);
    empty_typed_text();
    entry.input = EntryInput::TEXT;
    entry.field = START_HOUR;
    ScheduleDrawing dr;
    set_schedule_header("DATA INPUT");
    draw_date_line(run.item.date);
    draw_entry_layout();
}

void text_to_start() {
    if (text_top() != 0) draw_edit_lines(edit_box(), 0, run.item.lines.data(), run.item.text.data());
    run.offset = 0;
    run.cursor = EditCursor{TEXT_LEFT, LIST_TOP, 0};
    place_alarm_line();
}

bool has_text(const ScheduleItem& it) {
    for (int i = 0; i < it.length && i < RECORD_SIZE; ++i)
        if (it.text[static_cast<size_t>(i)] != LINE_BREAK && it.text[static_cast<size_t>(i)] != 0) return true;
    return false;
}

// ------------------------------------------------------------ the turns

int16_t text_turn(Command& cmd) {
    editor.editor_role = ROLE_SCHEDULE_ITEM;
    editor.input_view_changed = text_view_changed;
    editor.offset = run.offset;
    int16_t key = 0;
    int r = edit_text(run.cursor, run.item.length, SCHEDULE_LINE_WIDTH, key, run.item.lines.data(),
                      run.item.text.data());
    run.item.length = static_cast<int16_t>(r >= 0 ? r : editor.text_end);
    run.offset = editor.offset;
    editor.input_view_changed = nullptr;
    decode_command(key, cmd);
    return key;
}

// The alarm time on the alarm line: hour and minute with the rules of the
// time fields; Left from the hour goes back to the text.  Every key stays
// with the alarm or ends it: none reaches the start time.
int16_t alarm_fields(Command& cmd) {
    while (true) {
        const bool hour = entry.field == 1;
        int16_t& value = hour ? run.item.alarm.hour : run.item.alarm.minute;
        int16_t key = two_digit_field(hour ? ALARM_HOUR : ALARM_MINUTE, entry.alarm_row, hour, value, cmd);
        if (key == KEY_RIGHT) {
            entry.field = 2;
        } else if (key == KEY_LEFT) {
            if (hour) {
                entry.input = EntryInput::TEXT;
                cmd = Command{};
                return 0;
            }
            entry.field = 1;
        } else if (key == KEY_ENTER) {
            entry.input = EntryInput::TEXT;
            cmd = Command{};
            return 0;
        } else if (cmd.bar == CMD_DATE_TIME) {
            // As in the start time: an hour with a value is complete and
            // the minute follows; the minute has nothing after it.
            if (hour && value >= 0) {
                put_number(ALARM_HOUR, entry.alarm_row, "%02d", value, 1);
                entry.field = 2;
            }
        } else if (cmd.bar == CMD_MARK) {
            run.item.mark = !run.item.mark;
            draw_mark();
        } else if (cmd.mode != MODE_NONE || cmd.bar != CMD_NONE ||
                   (cmd.move >= MOVE_PREV_PAGE && cmd.move <= MOVE_NEXT_PAGE)) {
            return key;
        }
    }
}

// The alarm as the alarm fields left it: a half time made whole, no time
// at all switches the alarm off.
void settle_alarm() {
    ClockTime& a = run.item.alarm;
    if (a.hour >= 0 && a.minute < 0) a.minute = 0;
    if (a.hour < 0) {
        alarm_off();
        return;
    }
    if (entry.alarm_row >= 0) put_alarm_time(entry.alarm_row);
}

// The alarm fields' turn.  A text that fills the list area leaves no row
// for the alarm line behind it: while the alarm is edited the text shows
// its last lines one row higher, the alarm line on the last row, and the
// text's own view comes back afterwards.
int16_t alarm_turn(Command& cmd) {
    const int top = text_top();
    const bool lifted = alarm_line_row(top, run.cursor.line) > LIST_BOTTOM;
    if (lifted) {
        const int lines = std::max({line_count(run.item.lines.data()), run.cursor.line + 1, 1});
        const int lifted_top = lines - (LIST_ROWS - 1);
        draw_edit_lines(edit_box(), lifted_top, run.item.lines.data(), run.item.text.data());
        place_alarm_line(lifted_top, run.cursor.line);
    }
    const int16_t key = alarm_fields(cmd);
    settle_alarm();
    if (lifted) {
        draw_edit_lines(edit_box(), top, run.item.lines.data(), run.item.text.data());
        entry.alarm_row = -1;
        place_alarm_line();
    }
    return key;
}

void toggle_alarm() {
    if (run.item.term) return;
    if (run.item.alarm_set) {
        alarm_off();
        return;
    }
    if (!run.item.start.present()) return;
    run.item.alarm_set = true;
    if (!run.item.alarm.present()) run.item.alarm = run.item.start;
    put_char(48, LIST_TOP, CH_ALARM, 1);
    place_alarm_line();
}

void to_times(int field) {
    entry.input = EntryInput::TIMES;
    entry.field = field;
}

// ----------------------------------------------------------------- SET

enum class Step : int8_t { CONTINUE, DONE };

void show_stored(int pos) {
    close_entry();
    empty_typed_text();
    run.view = ScheduleView::LIST;
    ScheduleDrawing dr;
    set_schedule_header("DATA INPUT");
    draw_week_strip(run.item.date, true);
    draw_date_line(run.item.date);
    draw_item_list(run.item.date);
    // The item stored is the current one.
    int line = list_line_of(pos);
    if (line > 0) draw_list_from(line);
    run.first_upcoming = first_entry_from(run.today);
    update_schedule_cursor();
}

Step set_item(EntryExit& out) {
    normalise_times(run.item);
    if (!has_text(run.item) && !run.item.start.present()) return Step::CONTINUE;
    if (kind_state.space_short) {
        // The disk lacks the room the files need: nothing is stored, what
        // was typed stays for the user to keep elsewhere or try again.
        handle_disk_full(0);
        draw_entry_screen();
        return Step::CONTINUE;
    }
    int pos = -1;
    const int r = store_schedule_item(run.item, pos);
    if (r == SCHEDULE_STORED) {
        show_stored(pos);
        return Step::DONE;
    }
    if (r >= KIND_TELEPHONE && r <= KIND_QUIT) {
        abandon();
        out.cmd = Command{static_cast<int16_t>(r), CMD_NONE, MOVE_NONE};
        return Step::DONE;
    }
    if (r > KIND_QUIT) {
        // The alarm refusal box answered with a character: a new text
        // begins with it, the times stay.
        start_typed_text(r);
        entry.input = EntryInput::TEXT;
    }
    // Refused, or the disk failed: the entry stays open with what was typed.
    draw_entry_screen();
    return Step::CONTINUE;
}

// ------------------------------------------------------------ the keys

Step date_time_key(EntryExit& out) {
    if (run.item.term) return Step::CONTINUE;
    if (apply_hour_shortcut()) {
        // The shortcut cleared the list area, the mark's cell with it.
        draw_mark();
        to_times(START_MINUTE);
        return Step::CONTINUE;
    }
    if (typed_hour() >= 0) {
        to_times(START_HOUR);
        return Step::CONTINUE;
    }
    if (nothing_typed()) {
        // The date entry of the schedule screen.
        abandon();
        out.cmd = Command{MODE_NONE, CMD_DATE_TIME, MOVE_NONE};
        return Step::DONE;
    }
    to_times(run.item.start.hour < 0 ? START_HOUR : START_MINUTE);
    return Step::CONTINUE;
}

// IN/OUT: the OUT state takes what was typed as its search string.
void to_out_state() {
    alarm_off();
    close_entry();
    run.item.record = -1;
    run.item.position = -1;
    toggle_in();
    if (nothing_typed()) {
        show_date_list();
        return;
    }
    set_schedule_header("SEARCH FOR ?");
}

void function_key() {
    MenuContext ctx = menu_context(KIND_SCHEDULE);
    ctx.input_open = true;
    ctx.search_typed = !nothing_typed();
    if (function_menu(ctx) == ITEM_CODE) {
        insert_typed_char(function_menu_state.chosen_code);
        place_alarm_line();
    }
}

Step handle(const Command& cmd, int16_t key, EntryInput from, EntryExit& out) {
    const bool move = cmd.move >= MOVE_PREV_PAGE && cmd.move <= MOVE_NEXT_PAGE;
    if (cmd.mode != MODE_NONE || move) {
        abandon();
        out.cmd = cmd;
        return Step::DONE;
    }
    switch (cmd.bar) {
    case CMD_CLEAR:
        new_item();
        return Step::CONTINUE;
    case CMD_IN_OUT:
        if (run.item.term) return Step::CONTINUE;
        to_out_state();
        return Step::DONE;
    case CMD_SET: return set_item(out);
    case CMD_NEXT:
        if (from == EntryInput::TEXT && run.item.alarm_set) {
            entry.input = EntryInput::ALARM;
            entry.field = 1;
        }
        return Step::CONTINUE;
    case CMD_MARK:
        run.item.mark = !run.item.mark;
        draw_mark();
        return Step::CONTINUE;
    case CMD_SCH_ALARM:
        toggle_alarm();
        return Step::CONTINUE;
    case CMD_DATE_TIME: return date_time_key(out);
    case CMD_FUNCTION:
        function_key();
        return Step::CONTINUE;
    default: break;
    }
    if (key == KEY_LEFT && from == EntryInput::TEXT && !run.item.term) {
        to_times(run.item.start.hour < 0 ? START_HOUR : START_MINUTE);
    } else if (key == KEY_SHIFT_F1) {
        abandon();
        out.key = key;
        return Step::DONE;
    }
    return Step::CONTINUE;
}

// One turn of the input where it stands; what ended it is handled.
Step turn(EntryExit& out) {
    Command cmd;
    const EntryInput from = entry.input;
    int16_t key = 0;
    switch (from) {
    case EntryInput::TIMES:
        key = time_fields(entry.field, run.item, run.item.record >= 0, cmd, alarm_off);
        if (key == KEY_ENTER || cmd.bar == CMD_NEXT) {
            entry.input = EntryInput::TEXT;
            text_to_start();
            return Step::CONTINUE;
        }
        // Whatever else ended the times is carried out from the text.
        entry.input = EntryInput::TEXT;
        break;
    case EntryInput::TEXT:
        key = text_turn(cmd);
        break;
    case EntryInput::ALARM:
        key = alarm_turn(cmd);
        // Back in the text already, or a key for the text to carry out.
        if (entry.input != EntryInput::ALARM) return Step::CONTINUE;
        entry.input = EntryInput::TEXT;
        break;
    }
    return handle(cmd, key, from, out);
}

}  // namespace

void draw_term_range() {
    const ScheduleItem& it = run.item;
    const Date from = it.from_entered || it.record >= 0 ? it.from : it.date;
    fill_area(42, 5, 74, 5, 0);
    put_number(46, 5, "%4d", from.year, 1);
    put_char(50, 5, '-', 1);
    put_number(51, 5, "%2d", from.month, 1);
    put_char(53, 5, '-', 1);
    put_number(54, 5, "%2d", from.day, 1);
    put_char(58, 5, '-', 1);
    put_number(61, 5, "%4d", it.to.year, 1);
    put_char(65, 5, '-', 1);
    put_number(66, 5, "%2d", it.to.month, 1);
    put_char(68, 5, '-', 1);
    put_number(69, 5, "%2d", it.to.day, 1);
}

void draw_entry_layout() {
    clear_list_area();
    draw_mark();
    draw_item_times(run.item);
    put_char(48, LIST_TOP, run.item.alarm_set ? CH_ALARM : ' ', 1);
    cut_display_lines(run.item.text.data(), SCHEDULE_LINE_WIDTH, run.item.lines.data());
    draw_edit_lines(edit_box(), text_top(), run.item.lines.data(), run.item.text.data());
    entry.alarm_row = -1;
    place_alarm_line();
}

void draw_entry_screen() {
    ScheduleDrawing dr;
    draw_week_strip(run.item.date, true);
    set_schedule_header("DATA INPUT");
    draw_entry_date_line();
    draw_entry_layout();
    cursor_enable(1);
}

void item_entry(int how, const Command& first, EntryExit& out) {
    out = EntryExit{};
    if (how == ENTRY_NEW) {
        empty_schedule_item(run.item);
        empty_typed_text();
        entry = ItemEntryState{};
    }
    if (!entry.open) open_entry();
    if (first.bar != CMD_NONE && handle(first, 0, EntryInput::TEXT, out) == Step::DONE) return;
    while (turn(out) == Step::CONTINUE) {
    }
}

}  // namespace kem
