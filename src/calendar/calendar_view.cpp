/*
 * Paints the calendar's two panes and fills the record of highlights and marks that single-day
 * redraws read. draw_month_pair loads calendar.run.pair and paints both months without a cursor;
 * draw_pair_day then repaints one day from that record, with or without the cursor. The record
 * must therefore hold the same months as the position given to draw_pair_day, and
 * draw_calendar_months keeps to this by calling the two in that order.
 */
#include "calendar/calendar_view.h"

#include "platform/video.h"
#include "schedule/day_marks.h"
#include "schedule/schedule_screen.h"
#include "screen/screen.h"

namespace kem {

namespace {

constexpr uint8_t CH_MORNING = 222;
constexpr uint8_t CH_AFTERNOON = 223;
constexpr uint8_t CH_JOIN = 180;

uint8_t mark_char(uint8_t marks) {
    switch (marks & MARK_WHOLE_DAY) {
    case MARK_MORNING: return CH_MORNING;
    case MARK_AFTERNOON: return CH_AFTERNOON;
    case MARK_WHOLE_DAY: return ':';
    default: return ' ';
    }
}

}  // namespace

void draw_calendar_frames() {
    draw_schedule_left_frame();
    fill_area(39, 5, 74, 20, 0);
    draw_frame(38, 4, 75, 21);
    // The left pane's corner meets the right pane's edge.
    put_char(38, 20, CH_JOIN, 1);
    restore_calendar_title();
}

void set_calendar_title(int col, const char* text) {
    clear_cells(38, 4, 75, 4);
    put_text(col, 4, text, 2);
}

void restore_calendar_title() { set_calendar_title(49, "*** CALENDAR ***"); }

void calendar_day_cell(int base, int year, int month, int day, int& col, int& row) {
    // k counts cells from the Sunday of the first week. In a month starting on a Wednesday (3),
    // day 15 has k = 17: column 43 + 4 x 3 = 55, row base + 4. A month needs at most six week
    // rows, so a block takes eight rows and the one based at 5 ends just above row 13.
    const int k = first_weekday(year, month) + day - 1;
    col = 43 + 4 * (k % 7);
    row = base + 2 + k / 7;
}

void draw_calendar_day(int base, int year, int month, int day, bool highlighted, uint8_t marks, bool cursor) {
    if (day < 1 || day > days_in_month(year, month)) return;
    int col = 0, row = 0;
    calendar_day_cell(base, year, month, day, col, row);
    put_number(col, row, "%2d", day, highlighted ? 2 : 1);
    put_char(col + 2, row, mark_char(marks), 1);
    // Each decoration is switched on or off explicitly, so drawing the same day again with cursor
    // false removes the edges and brackets left by the cursor.
    for (int c = col; c <= col + 1; ++c) set_cell_deco(c, row, DECO_DAY_UNDERLINE, highlighted);
    set_cell_deco(col, row, DECO_EDGE_LEFT, cursor);
    set_cell_deco(col + 1, row, DECO_EDGE_RIGHT, cursor);
    // The brackets stand in the blank columns between the days, around
    // the number and its mark.
    set_cell_deco(col - 1, row, DECO_BRACKET_OPEN, cursor);
    set_cell_deco(col + 3, row, DECO_BRACKET_CLOSE, cursor);
}

void draw_month_block(int base, int year, int month, const std::array<uint8_t, 32>& highlight,
                      const std::array<uint8_t, 32>& marks) {
    put_text(43, base, "[     -   ]", 1);
    put_number(44, base, "%4d", year, 1);
    put_number(51, base, "%-2d", month, 1);
    put_text(43, base + 1, "SUN MON TUE WED THU FRI SAT", 1);
    for (int d = 1; d <= days_in_month(year, month); ++d) {
        const auto i = static_cast<size_t>(d - 1);
        draw_calendar_day(base, year, month, d, highlight[i] != 0, marks[i], false);
    }
}

void draw_month_pair(int year, int month) {
    CalendarDrawing dr;
    MonthPairDays& pair = calendar.run.pair;
    fill_area(39, 5, 74, 20, 0);
    pair = MonthPairDays{};
    pair.year = year;
    pair.month = month;
    load_month_pair(year, month, pair.highlight);
    // One leap flag serves both months: a pair can cross the year's end only from December to
    // January, so a February in the pair lies in this year.
    const int leap = is_leap_year(year);
    day_marks(pair, year, month, leap, 1);
    day_marks(pair, year, month, leap, 2);
    draw_month_block(FIRST_MONTH_ROW, year, month, pair.highlight[0], pair.marks[0]);
    int y = year, m = month;
    next_month(y, m);
    draw_month_block(SECOND_MONTH_ROW, y, m, pair.highlight[1], pair.marks[1]);
}

void draw_pair_day(const CalendarPosition& p, bool cursor) {
    // Without a cursor the day is 0 and the index day - 1 below would fall before the arrays.
    if (!has_cursor(p)) return;
    int y = 0, m = 0;
    cursor_month(p, y, m);
    const auto half = static_cast<size_t>(p.half);
    const auto i = static_cast<size_t>(p.day - 1);
    const MonthPairDays& pair = calendar.run.pair;
    draw_calendar_day(p.half ? SECOND_MONTH_ROW : FIRST_MONTH_ROW, y, m, p.day, pair.highlight[half][i] != 0,
                      pair.marks[half][i], cursor);
}

void draw_calendar_months() {
    const CalendarPosition& p = calendar.run.pos;
    draw_month_pair(p.year, p.month);
    draw_pair_day(p, true);
}

void draw_calendar_week() {
    CalendarDrawing dr;
    draw_week_strip(cursor_date(calendar.run.pos), false);
}

}  // namespace kem
