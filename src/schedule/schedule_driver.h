// The schedule mode: the week of the current date as a time chart on the
// left, the items of that date on the right, moves from date to date, the
// typed search text and hour shortcut, the alarm view and the FUNCTION
// menu's schedule items.
#pragma once

#include "screen/keys.h"
#include "screen/mode_table.h"

namespace kem {

// Runs the schedule until another mode is chosen (current_kind is then set
// and its tab and bar drawn) or a transfer is requested; opens the
// schedule files and the calendar on entry, saves and closes them on the
// way out.  Returns 0.
int schedule_driver(int resume);
// The schedule's table for the mode loop: the driver, its notice and
// FUNCTION menu redraws and the editors' view.
extern const ModeTable schedule_mode;

// The steps of the driver, for the parts that run the mode piece by piece
// (benchmarks, tests): the start (files opened, screen drawn), one key as
// the mode loop handles it, and the end (false when the index could not
// be written and the mode started again).
void schedule_mode_start();
void schedule_mode_key(int16_t key);
bool schedule_mode_end();

// Moves the current date (move commands 1-4): -2 when the new date has no
// items, -1 when the date stays, 0 otherwise.
int move_schedule_date(int move);

// Registers the calendar's close for the disk-full recovery of the record
// files.
void register_schedule_storage_hooks();

}  // namespace kem
