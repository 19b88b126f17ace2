// What the schedule screen draws: the two panes, the week strip with its
// time chart, the date line and the item list of the current date.
#pragma once

#include "schedule/schedule_state.h"

namespace kem {

// A number drawn with a printf format of one int ("%2d", "%02d", ...).
void put_number(int col, int row, const char* format, int value, int style);

// The left and right pane frames and their titles (header "D  A  T  A  ").
void draw_schedule_frames();
// The left pane's frame with its title "*** SCHEDULE ***" (the calendar
// shows the week strip in it too).
void draw_schedule_left_frame();
// The header of the right pane at (45,4) in reverse.
void set_schedule_header(const char* text);

// The calendar highlights of the month pair around a date (the month before
// and the date's month before the 15th, else the date's month and the
// next).
void load_week_highlights(const Date& d);
bool week_day_highlighted(const Date& d);

// Rows 3-19 of the left pane for the week of d; mark_current shows d's day
// number in reverse.
void draw_week_strip(const Date& d, bool mark_current);
// One week row's columns 12-37: the track and the bars of d's items.
void draw_day_bars(const Date& d);
// Column 11 of the seven rows of d's week.
void draw_term_markers(const Date& d);
// One day number of the week strip, reverse when current.
void draw_day_number(const Date& d, bool current);

// Where a time stands in the frame of the time_frame setting: the column
// offset 0-24, or -1 outside.
int frame_offset(int minutes, int time_frame);

// Row 5 of the right pane.
void draw_date_line(const Date& d);

// The list of d from its first line; returns the number of items.
int draw_item_list(const Date& d);
// The lines of these items (index positions, in the order shown) become
// the list; day_count their number.  Nothing is drawn.
void set_list_items(const std::vector<int>& items);
// The first list line of the item at pos, -1 when it is not listed.
int list_line_of(int pos);
// The list drawn again from line top.
void draw_list_from(int top);
// Scrolls the list (PgUp, Up, Down, PgDn); false when nothing moved.
bool scroll_list(int move);
// Erases the list area (rows 6-19, columns 42-74).
void clear_list_area();

// A term item's marker in the list on date d: 24 on its FROM date, 25 on
// its TO date, 18 on both, 179 between.
uint8_t list_term_marker(const uint8_t* entry, const Date& d);

}  // namespace kem
