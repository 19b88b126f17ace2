// Inside the schedule mode: the steps its driver and its FUNCTION menu
// items share.
#pragma once
#include <cstdint>

#include "schedule/schedule_state.h"

namespace kem {

// Drawing is under way while one of these lives: a notice shown in between
// (a record that cannot be read) must not start drawing the same panes
// again.
struct ScheduleDrawing {
    bool before = schedule.run.drawing;
    ScheduleDrawing() { schedule.run.drawing = true; }
    ~ScheduleDrawing() { schedule.run.drawing = before; }
    ScheduleDrawing(const ScheduleDrawing&) = delete;
    ScheduleDrawing& operator=(const ScheduleDrawing&) = delete;
};

// Whether neither a text nor a start time has been typed.
bool nothing_typed();
// The typed text emptied (the start time stays).
void empty_typed_text();

// The list of the current date under the header "D  A  T  A  ", the typed
// text gone.
void show_date_list();
// Esc: the item emptied, the alarm view off, the list shown.
void show_quiet_list();
// The whole schedule screen drawn again as it stands.
void draw_schedule_screen();
// The right pane becomes the typed text (the search string in the OUT
// state) with its header.
void begin_typing();
// Search results given up: the SEARCH indicator off, the list shown.
void leave_schedule_results();
// Whether the drawn cursor belongs on the screen now.
void update_schedule_cursor();

// A command the mode handles as if it had been typed (the leftovers of
// item entry and the other hooks); key is the key code behind it, 0 none.
void handle_schedule_command(const Command& cmd, int16_t key);
// Item entry with how (0 new, 1 as shown, 3 store at once); nothing while
// no item entry is registered.
void run_item_entry(int how, const Command& cmd);

// The schedule pair and the calendar opened under the current names (the
// calendar without reserving its area); the index written back (0 or -1);
// both closed (an empty kind and an empty calendar leave no files).
void open_schedule_files();
int flush_schedule_index();
void close_schedule_files();

// F6.
void schedule_function_menu();

}  // namespace kem
