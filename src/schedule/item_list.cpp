// The right pane below its header: the date line and the list of the
// current date's items, one row per display line or time row, scrolled
// within that date.
#include <algorithm>
#include <cstring>

#include "schedule/schedule_screen.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr uint8_t CH_MARK = 16;
constexpr uint8_t CH_ALARM = 220;
constexpr uint8_t CH_CONNECT = 221;
constexpr int LIST_LEFT = 42;
constexpr int LIST_RIGHT = 74;

ScheduleRun& run = schedule.run;

// The item's text in memory form, or an empty text when its record cannot
// be had.
void item_text(const uint8_t* e, std::array<uint8_t, RECORD_SIZE>& text) {
    // Zeroing first means both failure paths, no slot and no record pointer, hand back an empty
    // text, and that a buffer reused from item to item keeps nothing of the one before.
    text.fill(0);
    int slot = entry_slot(e);
    if (slot < 0) return;
    if (const uint8_t* p = record_ptr(slot)) std::memcpy(text.data(), p, RECORD_SIZE);
}

int time_rows(const uint8_t* e) {
    if (entry_is_term(e)) return 1;
    if (!entry_start(e).present()) return 0;
    return entry_end(e).present() ? 3 : 1;
}

// Term items that cover the date, then the normal items of the date, each
// in index order.
std::vector<int> items_of(const Date& d) {
    std::vector<int> items;
    const int32_t key = date_key(d);
    // Pass 0 takes only term items and pass 1 only normal ones, which gives the order without a
    // sort.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kind_state.entry_count; ++i) {
            const uint8_t* e = schedule_entry(i);
            bool term = entry_is_term(e);
            if (term != (pass == 0)) continue;
            int32_t from = date_key(entry_date(e));
            // A normal item gets to equal to from, so the range test below becomes a plain match
            // on its date.
            int32_t to = term ? date_key(entry_to_date(e)) : from;
            if (key >= from && key <= to) items.push_back(i);
        }
    }
    return items;
}

void put_time(int col, int row, const ClockTime& t) {
    put_number(col, row, "%2d", t.hour, 1);
    put_char(col + 2, row, ':', 1);
    put_number(col + 3, row, "%02d", t.minute, 1);
}

void draw_line(int row, const ListLine& ll, const Date& d) {
    fill_area(LIST_LEFT, row, LIST_RIGHT, row, 0);
    // The row is already blank here, so a position outside the index leaves an empty row instead
    // of reading a missing entry.
    if (ll.pos < 0 || ll.pos >= kind_state.entry_count) return;
    const uint8_t* e = schedule_entry(ll.pos);
    const bool first = ll.line == 0;
    if (first && entry_is_marked(e)) put_char(42, row, CH_MARK, 1);
    if (entry_is_term(e)) {
        if (first) put_char(45, row, list_term_marker(e, d), 1);
    } else if (run.alarm_view) {
        // In the alarm view the alarm time takes the place of the start time, and the item's
        // further rows leave the time column blank.
        if (first) {
            ClockTime a = entry_alarm(e);
            if (a.present()) {
                put_time(43, row, a);
            } else {
                put_text(43, row, "--:--", 1);
            }
        }
    } else if (entry_start(e).present()) {
        if (first) put_time(43, row, entry_start(e));
        if (ll.line == 1 && entry_end(e).present()) put_char(45, row, CH_CONNECT, 1);
        if (ll.line == 2 && entry_end(e).present()) put_time(43, row, entry_end(e));
    }
    if (first && !entry_is_term(e) && entry_alarm(e).present()) put_char(48, row, CH_ALARM, 1);

    std::array<uint8_t, RECORD_SIZE> text;
    item_text(e, text);
    std::array<uint8_t, LINE_TABLE_SIZE> table{};
    int count = cut_display_lines(text.data(), SCHEDULE_LINE_WIDTH, table.data());
    // An item can have more rows than text lines: one line of text with a start and end time fills
    // three rows, and the last two stop here with only their time column drawn.
    if (ll.line >= count) return;
    int start = line_start(table.data(), ll.line);
    int len = table[static_cast<size_t>(ll.line)];
    // The byte that ends a line is not shown.
    uint8_t last = text[static_cast<size_t>(start + len - 1)];
    if (last == LINE_BREAK || last == FIELD_END) --len;
    for (int c = 0; c < len; ++c) {
        uint8_t b = text[static_cast<size_t>(start + c)];
        // A zero byte inside the line is drawn as a blank, so the columns after it keep their
        // place.
        put_char(TEXT_LEFT + c, row, b ? b : ' ', 1);
    }
}

void draw_list_row(int row) {
    // With list_top 5, the third row of the area shows run.lines[7]; rows past the end of the list
    // are blanked.
    size_t at = static_cast<size_t>(run.list_top + row - LIST_TOP);
    if (at < run.lines.size())
        draw_line(row, run.lines[at], run.item.date);
    else
        fill_area(LIST_LEFT, row, LIST_RIGHT, row, 0);
}

void set_current_from_top() {
    // Relies on list_top lying inside run.lines whenever that is not empty, which the clamp in
    // draw_list_from and the limits in scroll_list ensure.
    run.current = run.lines.empty() ? -1 : run.lines[static_cast<size_t>(run.list_top)].pos;
}

}  // namespace

uint8_t list_term_marker(const uint8_t* e, const Date& d) {
    int32_t key = date_key(d), from = date_key(entry_date(e)), to = date_key(entry_to_date(e));
    // The one-day case must be tested first, since such a date also equals from and to on their
    // own. The last return assumes the date lies inside the range, as items_of selects it.
    if (key == from && key == to) return 18;
    if (key == from) return 24;
    if (key == to) return 25;
    return 179;
}

void draw_date_line(const Date& d) {
    fill_area(LIST_LEFT, 5, LIST_RIGHT, 5, 0);
    if (run.alarm_view) put_text(43, 5, "ALARM ", 1);
    put_number(54, 5, "%4d", d.year, 1);
    put_char(59, 5, '-', 1);
    put_number(61, 5, "%2d", d.month, 1);
    put_char(64, 5, '-', 1);
    put_number(66, 5, "%2d", d.day, 1);
    put_char(69, 5, '(', 1);
    put_text(70, 5, weekday_names[weekday_of(d)], week_day_highlighted(d) ? 2 : 1);
    put_char(73, 5, ')', 1);
}

void clear_list_area() { fill_area(LIST_LEFT, LIST_TOP, LIST_RIGHT, LIST_BOTTOM, 0); }

// Flattens the items into one ListLine per screen row. Each holds an index position, not a copy of
// the entry, so the lines must be built again once the index changes.
void set_list_items(const std::vector<int>& items) {
    run.lines.clear();
    std::array<uint8_t, RECORD_SIZE> text;
    std::array<uint8_t, LINE_TABLE_SIZE> table{};
    for (int pos : items) {
        const uint8_t* e = schedule_entry(pos);
        item_text(e, text);
        // The taller of text and time column decides, with at least one row so that an empty item
        // can still be seen and become current: two text lines beside a start and end time give 3
        // rows.
        int rows = std::max({cut_display_lines(text.data(), SCHEDULE_LINE_WIDTH, table.data()), time_rows(e), 1});
        for (int j = 0; j < rows; ++j) run.lines.push_back(ListLine{static_cast<int16_t>(pos), static_cast<int16_t>(j)});
    }
    // Counts items, not rows; the cursor is switched on by this number.
    run.day_count = static_cast<int>(items.size());
}

// Gives the item's first row. 0 is a valid result for the item at the top, and -1 means it is not
// in the list.
int list_line_of(int pos) {
    for (size_t i = 0; i < run.lines.size(); ++i)
        if (run.lines[i].pos == pos) return static_cast<int>(i);
    return -1;
}

int draw_item_list(const Date& d) {
    set_list_items(items_of(d));
    draw_list_from(0);
    return run.day_count;
}

void draw_list_from(int top) {
    // With 10 lines a top of 12 becomes 9, so at least one line stays in view; an empty list gives
    // 0.
    run.list_top = std::clamp(top, 0, std::max(0, static_cast<int>(run.lines.size()) - 1));
    for (int row = LIST_TOP; row <= LIST_BOTTOM; ++row) draw_list_row(row);
    set_current_from_top();
}

// Returns false, with nothing redrawn, when the list cannot move that way or the move is not one
// of these four.
bool scroll_list(int move) {
    const int n = static_cast<int>(run.lines.size());
    const int top = run.list_top;
    switch (move) {
    case MOVE_DOWN:
        if (top + 1 >= n) return false;
        // list_top has to change before draw_list_row, which uses it to pick the line for the one
        // row the scroll uncovers.
        run.list_top = top + 1;
        scroll_area(LIST_LEFT, LIST_TOP, LIST_RIGHT, LIST_BOTTOM, 1, 1, 0);
        draw_list_row(LIST_BOTTOM);
        break;
    case MOVE_UP:
        if (top == 0) return false;
        run.list_top = top - 1;
        scroll_area(LIST_LEFT, LIST_TOP, LIST_RIGHT, LIST_BOTTOM, 0, 1, 0);
        draw_list_row(LIST_TOP);
        break;
    case MOVE_PGDN:
        // The line on the bottom row becomes the top line.
        if (top + LIST_PAGE >= n) return false;
        draw_list_from(top + LIST_PAGE);
        break;
    case MOVE_PGUP:
        if (top == 0) return false;
        // Less than a full page above the top, the move stops at the first line.
        draw_list_from(std::max(0, top - LIST_PAGE));
        break;
    default:
        return false;
    }
    // Needed for the one-line moves; the page moves have already set the current item through
    // draw_list_from.
    set_current_from_top();
    return true;
}

}  // namespace kem
