// The two pane frames of the schedule screen and the header of the right
// pane.
#include <cstdio>

#include "schedule/schedule_screen.h"
#include "screen/screen.h"

namespace kem {

// Holds the mode's shared state and hooks, and paints the pane frames: fill, border, then title,
// since the title row wipes the top border.
ScheduleState schedule;
ScheduleHooks schedule_hooks;

// Assigns in place, so references bound to schedule.run elsewhere stay valid; schedule_hooks keeps
// its registrations.
void reset_schedule_state() { schedule = ScheduleState{}; }

const char* schedule_view_name(ScheduleView v) {
    switch (v) {
    case ScheduleView::LIST: return "LIST";
    case ScheduleView::TYPING: return "TYPING";
    case ScheduleView::RESULTS: return "RESULTS";
    }
    return "?";
}

void put_number(int col, int row, const char* format, int value, int style) {
    // Eleven characters and the terminator: just fits -2147483648; longer output is cut.
    char text[12];
    std::snprintf(text, sizeof text, format, value);
    put_text(col, row, text, style);
}

void set_schedule_header(const char* text) {
    // Clears the full row first, so a shorter header leaves no remains.
    clear_cells(41, 4, 75, 4);
    put_text(45, 4, text, 2);
}

void draw_schedule_left_frame() {
    fill_area(4, 2, 38, 20, 0);
    draw_frame(4, 2, 38, 20);
    clear_cells(4, 2, 38, 2);
    put_text(13, 2, "*** SCHEDULE ***", 2);
}

void draw_schedule_frames() {
    draw_schedule_left_frame();
    // The gap between the panes too: a box that stood over both (the
    // secret area's) leaves nothing there.
    fill_area(39, 4, 75, 20, 0);
    draw_frame(41, 4, 75, 20);
    set_schedule_header("D  A  T  A  ");
}

}  // namespace kem
