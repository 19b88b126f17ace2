// What the calendar draws: the schedule's week strip on the left, two month
// blocks on the right with the highlighted days (reverse, underlined), the
// schedule marks of each day and the day cursor.
#pragma once
#include <array>
#include <cstdint>

#include "calendar/calendar_state.h"

namespace kem {

constexpr int FIRST_MONTH_ROW = 5;
constexpr int SECOND_MONTH_ROW = 13;

// Both pane frames with their titles.
void draw_calendar_frames();
// The reverse bar of row 4 in the right pane with a title at col.
void set_calendar_title(int col, const char* text);
// The right pane's own title back.
void restore_calendar_title();

// Where day d of a month stands in the block at base row: its number takes
// col and col + 1, its mark col + 2.
void calendar_day_cell(int base, int year, int month, int day, int& col, int& row);
// One day: its number (reverse and underlined when highlighted), its mark
// (222 morning, 223 afternoon, ':' both) and, with cursor, the cursor's
// edges around the number.
void draw_calendar_day(int base, int year, int month, int day, bool highlighted, uint8_t marks, bool cursor);
// A month block at base row: the year and month, the weekday names and the
// days with their highlights (index d - 1) and marks.
void draw_month_block(int base, int year, int month, const std::array<uint8_t, 32>& highlight,
                      const std::array<uint8_t, 32>& marks);

// The pair starting at year/month: the data area cleared, the pair's
// highlights loaded from the calendar table and its marks from both areas'
// schedules into calendar.run.pair, both blocks drawn.
void draw_month_pair(int year, int month);
// The cursor day of p in its highlight style, with or without the cursor.
void draw_pair_day(const CalendarPosition& p, bool cursor);
// The pair of the mode's position and its cursor.
void draw_calendar_months();
// The left pane's week strip for the cursor's day (day 1 of the first
// month without a cursor).
void draw_calendar_week();

}  // namespace kem
