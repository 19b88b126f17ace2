#include "schedule/schedule_driver.h"

#include <algorithm>

#include "function_menu/function_menu.h"
#include "schedule/calendar_data.h"
#include "schedule/date_fields.h"
#include "schedule/item_entry.h"
#include "schedule/schedule_mode.h"
#include "schedule/schedule_screen.h"
#include "schedule/schedule_search.h"
#include "schedule/time_fields.h"
#include "screen/editor.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

ScheduleRun& run = schedule.run;

using Drawing = ScheduleDrawing;

const char* typing_header() { return prog.in_flag ? "DATA INPUT" : "SEARCH FOR ?"; }

void draw_typed_text() {
    const EditBox box = edit_box();
    int top = std::max(0, run.cursor.line - (run.cursor.row - box.top));
    draw_edit_lines(box, top, run.item.lines.data(), run.item.text.data());
}

void enter_other_mode(int mode) {
    take_mode_choice(mode, kind_state.secret_set_active != 0);
    run.leave = true;
}

void draw_own_key_bar() { show_mode_key_bar(KIND_SCHEDULE); }

// --------------------------------------------------------------- hooks

void notice_closed() {
    if (!run.running || !run.screen_up || run.drawing) return;
    // An item being entered stays as it was typed: the notice was about
    // its store, which the user may try again.
    if (run.entry.open) {
        draw_entry_screen();
        return;
    }
    // The notice erased the right pane: what was typed there is given up.
    run.item.start = run.item.end = ClockTime{};
    show_date_list();
}

void redraw_after_notice() {
    if (!run.running || !run.screen_up || run.drawing) return;
    if (run.entry.open) {
        draw_entry_screen();
        return;
    }
    Drawing dr;
    draw_date_line(run.item.date);
    if (run.view == ScheduleView::TYPING) {
        draw_item_times(run.item);
        draw_typed_text();
    } else {
        draw_list_from(run.list_top);
    }
}

void redraw_whole_screen() {
    if (run.running && run.screen_up) draw_schedule_screen();
}

// The schedule's box and keys for the editors.  Over the list the item
// shown or the results take the first key typed; while a term item is
// entered Left at the text's start stays in the text.
void describe_view(EditorView& v) {
    v.box = EditBox{TEXT_LEFT, LIST_TOP, SCHEDULE_LINE_WIDTH, LIST_ROWS};
    v.date_time_ends = true;
    v.shift_paging_ends = true;
    v.left_leaves_text = !(editor.editor_role == ROLE_SCHEDULE_ITEM && run.item.term);
    v.list_shown = run.view == ScheduleView::RESULTS;
    v.entry_shown = run.view != ScheduleView::TYPING && run.day_count > 0;
}

// --------------------------------------------------------------- start

// The date, the panes and the list, as the mode begins (and begins again
// after an index that could not be written).
void begin_screen() {
    run.today = today_from_clock();
    if (!schedule.kept_set) {
        schedule.kept = run.today;
        schedule.kept_set = true;
    }
    run.item.date = clamp_to_range(schedule.kept);
    run.view = ScheduleView::LIST;
    draw_schedule_screen();
    run.first_upcoming = first_entry_from(run.today);
    run.screen_up = true;
}

// ---------------------------------------------------------- the commands

// The time fields from field on: in the IN state they belong to the item
// entry, in the OUT state they give the times of a search.
void time_entry(int field) {
    if (prog.in_flag) {
        run.entry.input = EntryInput::TIMES;
        run.entry.field = field;
        run_item_entry(ENTRY_AS_SHOWN, Command{});
        return;
    }
    run.view = ScheduleView::TYPING;
    run.current = -1;
    Command cmd;
    int f = field;
    const int16_t key = time_fields(f, run.item, false, cmd, nullptr);
    // Enter goes on to the search string.
    if (key == KEY_ENTER) return;
    handle_schedule_command(cmd, key);
}

// DATE/TIME with nothing typed: the current date becomes the one entered.
void date_entry_of_schedule() {
    {
        Drawing dr;
        set_schedule_header("SCHEDULE ITEM DATE ENTRY");
        fill_area(42, 5, 74, LIST_BOTTOM, 0);
    }
    DateEntryResult d;
    int last = 0;
    const int r = date_entry(d, last);
    if (r == 3) {
        show_schedule_date(Date{d.year, d.month, d.day}, true);
        return;
    }
    show_date_list();
    if (r == -1) handle_schedule_command(Command{static_cast<int16_t>(last), CMD_NONE, MOVE_NONE}, 0);
}

void date_time() {
    if (apply_hour_shortcut()) {
        time_entry(2);
        return;
    }
    if (typed_hour() >= 0) {
        time_entry(1);
        return;
    }
    if (nothing_typed()) {
        date_entry_of_schedule();
        return;
    }
    if (prog.in_flag) time_entry(run.item.start.hour < 0 ? 1 : 2);
}

void in_out() {
    if (!prog.in_flag) {
        toggle_in();
        if (text_cursor.enabled) set_schedule_header("DATA INPUT");
        if (!nothing_typed()) run_item_entry(ENTRY_AS_SHOWN, Command{});
        return;
    }
    toggle_in();
    if (run.item.alarm_set) {
        // An alarm being set is dropped.
        run.item.alarm_set = false;
        run.item.alarm = ClockTime{};
        put_char(48, LIST_TOP, ' ', 1);
    }
    if (nothing_typed())
        show_date_list();
    else
        set_schedule_header(typing_header());
}

void toggle_alarm_view() {
    Drawing dr;
    run.alarm_view = !run.alarm_view;
    draw_date_line(run.item.date);
    if (run.view == ScheduleView::LIST) draw_list_from(run.list_top);
}

void clear_command() {
    schedule_search_off();
    if (prog.in_flag) {
        run_item_entry(ENTRY_NEW, Command{});
        return;
    }
    empty_typed_text();
    run.item.start = run.item.end = ClockTime{};
    if (run.alarm_view) {
        run.alarm_view = false;
        draw_date_line(run.item.date);
    }
    begin_typing();
}

void search_command(int bar) {
    if (run.view == ScheduleView::RESULTS) {
        leave_schedule_results();
        return;
    }
    if (!nothing_typed()) schedule_search(bar == CMD_SEARCH ? 1 : 2);
}

void handle_bar(int bar) {
    switch (bar) {
    case CMD_CLEAR: clear_command(); break;
    case CMD_IN_OUT: in_out(); break;
    case CMD_SEARCH:
    case CMD_RANDOM_SEARCH: search_command(bar); break;
    case CMD_DATE_TIME: date_time(); break;
    case CMD_FUNCTION: schedule_function_menu(); break;
    case CMD_SCH_ALARM:
        if (!prog.in_flag) break;
        if (nothing_typed())
            toggle_alarm_view();
        else
            run_item_entry(ENTRY_AS_SHOWN, Command{0, static_cast<int16_t>(bar), 0});
        break;
    case CMD_MARK:
        // The mark of a new item: its entry begins.
        if (prog.in_flag) run_item_entry(ENTRY_AS_SHOWN, Command{0, static_cast<int16_t>(bar), 0});
        break;
    case CMD_NEXT:
    case CMD_SET:
        // Over the list nothing is being entered that could move on or be
        // stored.
        if (prog.in_flag && !nothing_typed()) run_item_entry(ENTRY_AS_SHOWN, Command{0, static_cast<int16_t>(bar), 0});
        break;
    default: break;
    }
}

void handle_mode(int mode) {
    switch (mode) {
    case MODE_ESC:
        if (run.view == ScheduleView::RESULTS)
            leave_schedule_results();
        else
            show_quiet_list();
        break;
    case MODE_SECRET:
        if (schedule_hooks.secret_key) {
            const bool after_clear = run.clear_pending && nothing_typed();
            run.clear_pending = false;
            int next = schedule_hooks.secret_key(KIND_SCHEDULE, after_clear);
            if (next > 0) {
                set_running_kind(next);
                run.leave = true;
            } else {
                // The secret box stood over the right pane.
                draw_own_key_bar();
                draw_schedule_screen();
            }
        }
        break;
    case KIND_SCHEDULE: draw_own_key_bar(); break;
    case KIND_TELEPHONE:
    case KIND_BUSINESS_CARD:
    case KIND_MEMO:
    case KIND_CALENDAR:
    case KIND_QUIT: enter_other_mode(mode); break;
    default: break;
    }
}

void handle_move(int move) {
    if (move >= MOVE_PREV_PAGE && move <= MOVE_NEXT_PAGE) {
        move_schedule_date(move);
        return;
    }
    if (run.view == ScheduleView::RESULTS) {
        schedule_results_move(move);
    } else if (run.view == ScheduleView::LIST) {
        Drawing dr;
        scroll_list(move);
    }
}

// The keys that end the editor without a command of their own.
void handle_plain_key(int16_t key) {
    if (key == KEY_SHIFT_F1) {
        // The typed text gives way to a date.
        empty_schedule_item(run.item);
        if (run.view == ScheduleView::TYPING) show_date_list();
        date_entry_of_schedule();
    } else if (key == KEY_LEFT && run.item.length == 0 && run.current < 0 && text_cursor.enabled) {
        time_entry(run.item.start.hour < 0 ? 1 : 2);
    }
}

// What the editor gave back: the key that ended its turn, and whether it
// handed the first typed character over to the mode.
struct ListKey {
    int16_t key = 0;
    bool handed_off = false;
};

ListKey read_list_key() {
    editor.editor_role = ROLE_SEARCH_TEXT;
    editor.input_view_changed = nullptr;
    update_schedule_cursor();
    editor.offset = run.offset;
    ListKey k;
    int r = edit_text(run.cursor, run.item.length, SCHEDULE_LINE_WIDTH, k.key, run.item.lines.data(),
                      run.item.text.data());
    run.item.length = static_cast<int16_t>(r >= 0 ? r : editor.text_end);
    run.offset = editor.offset;
    k.handed_off = r == -1;
    return k;
}

// The first character typed over the list or the results: the text of a
// new item in the IN state, a search string in the OUT state.
void take_first_char() {
    if (prog.in_flag) {
        run_item_entry(ENTRY_AS_SHOWN, Command{});
        return;
    }
    begin_typing();
}

}  // namespace

// ------------------------------------------------------- shared steps

bool nothing_typed() { return run.item.length == 0 && run.item.start.hour < 0; }

void empty_typed_text() {
    run.item.text.fill(0);
    run.item.lines.fill(0);
    run.item.length = 0;
    run.offset = 0;
    run.cursor = EditCursor{TEXT_LEFT, LIST_TOP, 0};
}

void start_typed_text(int code) {
    empty_typed_text();
    run.item.text[0] = static_cast<uint8_t>(code);
    run.item.length = 1;
    run.offset = 1;
    cut_display_lines(run.item.text.data(), SCHEDULE_LINE_WIDTH, run.item.lines.data());
    // A line break puts the cursor at the start of the second line.
    run.cursor = code == LINE_BREAK ? EditCursor{TEXT_LEFT, LIST_TOP + 1, 1} : EditCursor{TEXT_LEFT + 1, LIST_TOP, 0};
}

void update_schedule_cursor() {
    cursor_enable(run.view == ScheduleView::TYPING || run.day_count > 0 ? 1 : 0);
}

void show_date_list() {
    Drawing dr;
    run.view = ScheduleView::LIST;
    empty_typed_text();
    set_schedule_header("D  A  T  A  ");
    draw_date_line(run.item.date);
    draw_item_list(run.item.date);
    update_schedule_cursor();
}

void schedule_search_off() {
    if (prog.search_flag) toggle_search();
}

int typed_hour() {
    const auto& t = run.item.text;
    int n = run.item.length;
    if (n < 1 || n > 2) return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (t[static_cast<size_t>(i)] < '0' || t[static_cast<size_t>(i)] > '9') return -1;
        v = v * 10 + (t[static_cast<size_t>(i)] - '0');
    }
    return v <= 23 ? v : -1;
}

bool apply_hour_shortcut() {
    const int hour = typed_hour();
    if (hour < 0 || run.item.start.hour >= 0) return false;
    // The digits typed become the start hour; its minute comes next.
    empty_typed_text();
    run.view = ScheduleView::TYPING;
    run.current = -1;
    clear_list_area();
    run.item.start = ClockTime{static_cast<int16_t>(hour), -1};
    draw_item_times(run.item);
    update_schedule_cursor();
    return true;
}

void show_quiet_list() {
    empty_schedule_item(run.item);
    run.alarm_view = false;
    show_date_list();
}

void draw_schedule_screen() {
    Drawing dr;
    draw_schedule_frames();
    draw_week_strip(run.item.date, true);
    draw_date_line(run.item.date);
    if (run.entry.open) {
        draw_entry_screen();
        return;
    }
    if (run.view == ScheduleView::TYPING) {
        set_schedule_header(typing_header());
        draw_item_times(run.item);
        draw_typed_text();
    } else if (run.view == ScheduleView::RESULTS) {
        draw_list_from(run.list_top);
    } else {
        draw_item_list(run.item.date);
    }
    update_schedule_cursor();
}

void begin_typing() {
    Drawing dr;
    if (run.view == ScheduleView::RESULTS) schedule_search_off();
    run.view = ScheduleView::TYPING;
    run.current = -1;
    // A start time stays in front of the text.
    clear_list_area();
    draw_item_times(run.item);
    set_schedule_header(typing_header());
    draw_typed_text();
    cursor_enable(1);
}

void leave_schedule_results() {
    schedule_search_off();
    // The item the results stood on stays the current one.
    const int pos = run.current;
    show_date_list();
    Drawing dr;
    const int line = list_line_of(pos);
    if (line > 0) draw_list_from(line);
}

void run_item_entry(int how, const Command& first) {
    EntryExit out;
    item_entry(how, first, out);
    handle_schedule_command(out.cmd, out.key);
}

void handle_schedule_command(const Command& cmd, int16_t key) {
    if (cmd.mode != MODE_NONE)
        handle_mode(cmd.mode);
    else if (cmd.move != MOVE_NONE)
        handle_move(cmd.move);
    else if (cmd.bar != CMD_NONE)
        handle_bar(cmd.bar);
    else if (key != 0)
        handle_plain_key(key);
}

void open_schedule_files() {
    init_kind_state();
    select_kind_files(KIND_SCHEDULE);
    open_kind_files();
    if (kind_state.data_handle >= 0 && kind_state.index_handle >= 0) load_index();
    open_calendar_data(0, 0);
}

int flush_schedule_index() {
    if (kind_state.data_handle >= 0 && kind_state.index_handle >= 0) return flush_kind();
    return 0;
}

void close_schedule_files() {
    close_calendar_data(1);
    close_kind_files();
}

int move_schedule_date(int move) {
    const Date d = run.item.date;
    const int w = weekday_of(d);
    Date nd = d;
    switch (move) {
    case MOVE_PREV_PAGE:
        // The Saturday of the week before.
        for (int i = 0; i <= w; ++i) nd = prev_day(nd);
        break;
    case MOVE_PREV_ENTRY: nd = prev_day(d); break;
    case MOVE_NEXT_ENTRY: nd = next_day(d); break;
    case MOVE_NEXT_PAGE:
        // The Sunday of the week after.
        for (int i = w; i < 7; ++i) nd = next_day(nd);
        break;
    default: return -1;
    }
    if (!valid_date(nd)) return -1;
    bool same_week = (move == MOVE_PREV_ENTRY && w != 0) || (move == MOVE_NEXT_ENTRY && w != 6);
    return show_schedule_date(nd, !same_week) == 0 ? -2 : 0;
}

int show_schedule_date(const Date& nd, bool whole_week) {
    Drawing dr;
    const Date d = run.item.date;
    schedule_search_off();
    run.alarm_view = false;
    run.view = ScheduleView::LIST;
    empty_typed_text();
    run.item.start = run.item.end = run.item.alarm = ClockTime{};
    run.item.alarm_set = false;
    run.item.date = nd;
    set_schedule_header("D  A  T  A  ");
    if (whole_week) {
        draw_week_strip(nd, true);
    } else {
        draw_day_number(d, false);
        draw_day_number(nd, true);
    }
    draw_date_line(nd);
    int n = draw_item_list(nd);
    update_schedule_cursor();
    return n;
}

void schedule_mode_start() {
    run = ScheduleRun{};
    run.running = true;
    // Inside the secret area its own tab is the one shown.
    if (!kind_state.secret_set_active) note_tab_shown(KIND_SCHEDULE);
    fill_area(0, 4, 79, 20, 0);
    draw_own_key_bar();
    put_text(5, 21, prog.in_flag ? " I N " : "     ", prog.in_flag ? 2 : 1);
    schedule_search_off();
    open_schedule_files();
    begin_screen();
}

void schedule_mode_key(int16_t key) {
    Command cmd;
    decode_command(key, cmd);
    const bool clear = cmd.bar == CMD_CLEAR && cmd.mode == MODE_NONE && !prog.in_flag;
    handle_schedule_command(cmd, key);
    run.clear_pending = clear;
}

bool schedule_mode_end() {
    cursor_enable(0);
    int requested = prog.current_kind;
    if (flush_schedule_index() != 0 && !run.restarted) {
        // The index could not be written: the schedule starts over on the
        // files as the recovery left them, once.
        run.restarted = true;
        run.leave = false;
        // On the date the user stood on.
        schedule.kept = run.item.date;
        schedule.kept_set = true;
        set_running_kind(KIND_SCHEDULE);
        if (requested != KIND_QUIT) switch_tab(KIND_SCHEDULE, requested);
        draw_own_key_bar();
        begin_screen();
        return false;
    }
    close_schedule_files();
    schedule.kept = run.item.date;
    schedule.kept_set = true;
    schedule.left_for = prog.current_kind;
    editor.editor_role = ROLE_GENERAL;
    run.screen_up = false;
    run.running = false;
    return true;
}

const ModeTable schedule_mode{
    .run = schedule_driver,
    .notice_closed = notice_closed,
    .notice_left = redraw_after_notice,
    .redraw_screen = redraw_whole_screen,
    .editor_view = describe_view,
};

int schedule_driver(int) {
    schedule_mode_start();
    while (true) {
        while (!run.leave) {
            // F9 right after CLEAR is the password change; any other key
            // typed in between makes it the plain F9.
            if (run.clear_pending && !next_key_is_f9()) run.clear_pending = false;
            ListKey k = read_list_key();
            if (k.handed_off) {
                take_first_char();
                continue;
            }
            // Enter over an empty date began a search text in the editor.
            if (run.view == ScheduleView::LIST && run.item.length > 0) {
                run.view = ScheduleView::TYPING;
                run.current = -1;
            }
            schedule_mode_key(k.key);
            // A transfer asked for ends the mode at once.
            if (prog.receive_request || prog.transmit_all_request) run.leave = true;
        }
        if (schedule_mode_end()) break;
    }
    return 0;
}

namespace {

// The calendar file stands on the disk beside the schedule's pair: while
// the schedule or the calendar runs, or the schedule's pair is open, it is
// closed before the disk is given up.
void close_calendar_before_disk_given_up(int delete_when_empty) {
    const int running = prog.current_kind;
    if (running == KIND_SCHEDULE || running == KIND_CALENDAR || kind_state.kind == KIND_SCHEDULE)
        close_calendar_data(delete_when_empty);
}

}  // namespace

void register_schedule_storage_hooks() { storage_hooks.before_disk_given_up = close_calendar_before_disk_given_up; }

}  // namespace kem
