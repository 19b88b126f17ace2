// The schedule's FUNCTION menu items: deleting the current item, deleting
// the unmarked items up to a date, FILE CHANGE's reopening, CODE, and the
// hand-over of the items other parts carry out.
#include <algorithm>
#include <cstring>

#include "function_menu/file_change.h"
#include "function_menu/function_menu.h"
#include "schedule/calendar_data.h"
#include "schedule/date_fields.h"
#include "schedule/item_entry.h"
#include "schedule/schedule_mode.h"
#include "schedule/schedule_screen.h"
#include "schedule/term_entry.h"
#include "screen/keys.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

ScheduleRun& run = schedule.run;

bool pair_open() { return kind_state.data_handle >= 0 && kind_state.index_handle >= 0; }

// The item listed after the one at pos, -1 when it is the last.
int item_after(int pos) {
    bool seen = false;
    for (const ListLine& l : run.lines) {
        if (l.pos == pos) seen = true;
        else if (seen) return l.pos;
    }
    return -1;
}

void delete_current(int pos) {
    if (pos < 0 || pos >= kind_state.entry_count) return;
    // The results stood on the index as it was.
    if (run.view == ScheduleView::RESULTS) {
        schedule_search_off();
        run.view = ScheduleView::LIST;
    }
    const Date d = run.item.date;
    const bool term = schedule_term(pos);
    int next = item_after(pos);
    delete_schedule_item(pos);
    if (next > pos) --next;
    ScheduleDrawing dr;
    draw_day_bars(d);
    if (term) draw_term_markers(d);
    draw_item_list(d);
    // The next item of the date, when there is one, is the current item now.
    int line = next >= 0 ? list_line_of(next) : -1;
    if (line > 0) draw_list_from(line);
    run.first_upcoming = first_entry_from(run.today);
    update_schedule_cursor();
}

// The whole week and the list again after a change of the index.
void show_after_change() {
    ScheduleDrawing dr;
    empty_schedule_item(run.item);
    schedule_search_off();
    run.view = ScheduleView::LIST;
    empty_typed_text();
    set_schedule_header("D  A  T  A  ");
    draw_week_strip(run.item.date, true);
    draw_date_line(run.item.date);
    draw_item_list(run.item.date);
    run.first_upcoming = first_entry_from(run.today);
    update_schedule_cursor();
}

void unmarked_delete() {
    set_schedule_header("UNMARKED DATA ITEM DELETE");
    fill_area(42, 5, 74, LIST_BOTTOM, 0);
    put_text(43, 6, "FROM:      1901 - 1  - 1  (TUE)", 1);
    put_char(61, 8, 221, 1);
    DateEntryResult to;
    int r = month_range_entry(RANGE_FULL_DATE, to);
    if (r == 0) {
        Date d{to.year, to.month, to.day};
        put_char(69, 10, '(', 1);
        put_text(70, 10, weekday_names[weekday_of(d)], 1);
        put_char(73, 10, ')', 1);
        put_text(52, 13, "YES[Y]/NO[N]", 1);
        if (wait_yes_no() && pair_open()) delete_unmarked_items(d);
    }
    show_after_change();
    if (r != 0 && r != 7) handle_schedule_command(Command{static_cast<int16_t>(r), CMD_NONE, MOVE_NONE}, 0);
}

// The files under the names FILE CHANGE gave, or back under the old names
// when the new ones cannot be had.
void reopen_after_file_change() {
    if (prog.search_flag) toggle_search();
    empty_typed_text();
    run.view = ScheduleView::LIST;
    if (flush_schedule_index() != 0) {
        revert_file_change();
        draw_schedule_screen();
        return;
    }
    close_schedule_files();
    init_kind_state();
    select_kind_files(KIND_SCHEDULE);
    int r = probe_data_dir() == 0 ? open_kind_files() : -1;
    if (r < 0 || !pair_open()) {
        if (r == RESULT_SHORT_WRITE) handle_disk_full(0);
        close_kind_files();
        revert_file_change();
        init_kind_state();
        select_kind_files(KIND_SCHEDULE);
        open_kind_files();
    }
    if (pair_open()) load_index();
    open_calendar_data(0, 0);
    empty_schedule_item(run.item);
    draw_schedule_screen();
    run.first_upcoming = first_entry_from(run.today);
}

// Where the typed text's cursor stands after its bytes changed.
void place_text_cursor() {
    auto& it = run.item;
    int count = cut_display_lines(it.text.data(), SCHEDULE_LINE_WIDTH, it.lines.data());
    int off = run.offset, s = 0, line = count, col = 0;
    for (int i = 0; i < count; ++i) {
        int len = it.lines[static_cast<size_t>(i)];
        if (off < s + len) {
            line = i;
            col = off - s;
            break;
        }
        s += len;
    }
    if (line == count && count > 0) {
        int len = it.lines[static_cast<size_t>(count - 1)];
        uint8_t last = it.text[static_cast<size_t>(s - 1)];
        if (len < SCHEDULE_LINE_WIDTH && last != LINE_BREAK && last != FIELD_END) {
            line = count - 1;
            col = len;
        }
    }
    int top = std::max(0, run.cursor.line - (run.cursor.row - LIST_TOP));
    if (line < top) top = line;
    if (line > top + LIST_ROWS - 1) top = line - LIST_ROWS + 1;
    run.cursor = EditCursor{static_cast<int16_t>(TEXT_LEFT + col), static_cast<int16_t>(LIST_TOP + line - top),
                            static_cast<int16_t>(line)};
}

// A character of the code table goes in at the cursor of the typed text
// (a new text over the list), which in the IN state is a new item's.
void put_code(int code) {
    if (code <= 0 || code > 255) return;
    if (run.view != ScheduleView::TYPING) {
        empty_typed_text();
        begin_typing();
    }
    insert_typed_char(code);
    if (prog.in_flag) run_item_entry(ENTRY_AS_SHOWN, Command{});
}

// The whole screen again after a transfer, on the pair open now: the item
// where it ended up is the current one.
void after_transfer(int at) {
    schedule_search_off();
    run.view = ScheduleView::LIST;
    empty_typed_text();
    empty_schedule_item(run.item);
    // A full disk in the middle of the move closes the calendar file.
    if (!calendar_data.open) open_calendar_data(0, 0);
    run.first_upcoming = first_entry_from(run.today);
    draw_schedule_screen();
    ScheduleDrawing dr;
    const int line = at >= 0 ? list_line_of(at) : -1;
    if (line > 0) draw_list_from(line);
    update_schedule_cursor();
}

void communication() {
    int r = schedule_hooks.communication_menu ? schedule_hooks.communication_menu(KIND_SCHEDULE) : 0;
    if (request_transfer(r)) run.leave = true;
}

// The FUNCTION items that end in an item entry.
void entry_item(int item, int pos) {
    schedule_search_off();
    const bool term = pos >= 0 && schedule_term(pos);
    EntryExit out;
    switch (item) {
    case ITEM_TERM_ENTRY: term_item_entry(out); break;
    case ITEM_DATA_EDIT: edit_schedule_item(pos, out); break;
    case ITEM_DATA_COPY:
    case ITEM_DATE_CHANGE: {
        const bool copy = item == ITEM_DATA_COPY;
        const int which = copy ? -1 : 0;
        if (pos < 0) return;
        if (term) {
            set_schedule_header(copy ? "TERM DATA ITEM COPY" : "TERM DATA ITEM DATE CHANGE");
            term_copy_or_date_change(pos, which, out);
        } else {
            set_schedule_header(copy ? "SINGLE DATA ITEM COPY" : "DATE CHANGE");
            copy_or_date_change(pos, which, out);
        }
        break;
    }
    default: return;
    }
    handle_schedule_command(out.cmd, out.key);
}

}  // namespace

void insert_typed_char(int code) {
    auto& it = run.item;
    int len = std::clamp<int>(it.length, 0, RECORD_SIZE);
    if (len >= RECORD_SIZE) return;
    int off = std::clamp<int>(run.offset, 0, len);
    std::memmove(it.text.data() + off + 1, it.text.data() + off, static_cast<size_t>(len - off));
    it.text[static_cast<size_t>(off)] = static_cast<uint8_t>(code);
    it.length = static_cast<int16_t>(len + 1);
    run.offset = static_cast<int16_t>(std::min(off + 1, RECORD_SIZE - 1));
    place_text_cursor();
    const EditBox box = edit_box();
    draw_edit_lines(box, run.cursor.line - (run.cursor.row - box.top), it.lines.data(), it.text.data());
}

void schedule_function_menu() {
    MenuContext ctx = menu_context(KIND_SCHEDULE);
    ctx.entry_shown = run.view != ScheduleView::TYPING && run.current >= 0;
    ctx.search_typed = !nothing_typed();
    int item = function_menu(ctx);
    const int pos = ctx.entry_shown ? run.current : -1;
    switch (item) {
    case ITEM_UNMARKED_DELETE: unmarked_delete(); break;
    case ITEM_COMMUNICATION: communication(); break;
    case ITEM_INDIVIDUAL_DELETE: delete_current(pos); break;
    case ITEM_CODE: put_code(function_menu_state.chosen_code); break;
    case ITEM_FILE_CHANGE: reopen_after_file_change(); break;
    case ITEM_TO_SECRET:
    case ITEM_TO_OPEN:
        if (pos >= 0 && schedule_hooks.transfer_item) after_transfer(schedule_hooks.transfer_item(pos));
        break;
    case ITEM_DATA_EDIT:
    case ITEM_DATA_COPY:
    case ITEM_DATE_CHANGE:
    case ITEM_TERM_ENTRY: entry_item(item, pos); break;
    default: break;
    }
}

}  // namespace kem
