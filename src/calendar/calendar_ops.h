// Inside the calendar mode: the steps its driver and its FUNCTION menu
// items share.
#pragma once

#include "calendar/calendar_state.h"

namespace kem {

// The calendar's own key bar, IN or OUT.
void draw_calendar_key_bar();
// The pair shown stored into the calendar table.
void store_shown_pair();
// The table made durable; on a failure the table is back as the disk
// holds it, the months are drawn again and, when the disk was full, the
// IN state is switched off.  True when it was saved.
bool commit_highlights();
// The position becomes p: the pair shown is stored first, then the months
// with the cursor and the week strip are drawn.
void show_position(const CalendarPosition& p);
// Whether the IN state may be entered: the calendar area is reserved and
// the calendar file is open.
bool highlights_allowed();
// Leaves for another mode (1-4 or 8): tabs and bar as the mode loop wants
// them.
void leave_calendar(int mode);
// The schedule index of the open area and the other area's index, read
// under the current names.  0, or -1 when the open area's pair could not
// be opened.
int load_schedule_indexes();

// F6.
void calendar_function_menu();

}  // namespace kem
