// The calendar mode: two consecutive months with the highlighted days and
// the schedule marks of both areas, a day cursor, the week strip of the
// cursor's week, highlighting in the IN state, and the FUNCTION menu's
// operations over ranges of months.
#pragma once
#include <cstdint>

#include "screen/mode_table.h"

namespace kem {

// Runs the calendar until another mode is chosen (current_kind is then set
// and its tab and bar drawn) or a transfer is requested.  quiet is 1 when
// the mode comes back right after a transmit-all run: a calendar area that
// cannot be reserved then only sets space_short, without the notice.
// Returns 0.
int calendar_driver(int quiet);
// The calendar's table for the mode loop: the driver and its notice and
// FUNCTION menu redraws (the calendar edits no text).
extern const ModeTable calendar_mode;

// The steps of the driver, for the parts that run the mode piece by piece
// (benchmarks, tests): the start, one key as the mode handles it, the end.
void calendar_mode_start(int quiet);
void calendar_mode_key(int16_t key);
void calendar_mode_end();

// 0 when the month asked about has a highlighted day in the pair shown,
// else -1.  which 1: the cursor month, and only while a cursor is shown;
// which 0: the cursor month when the cursor stands in the second month,
// else the first month; any other value -1.
int month_has_highlight(int which);

// The calendar's months drawn again as they stand (after a screen of
// another subsystem used the right pane).
void calendar_redraw();

}  // namespace kem
