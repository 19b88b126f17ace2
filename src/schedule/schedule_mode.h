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
// A new typed text of one character (a line break puts the cursor on the
// second line); the start time stays.
void start_typed_text(int code);
// The typed text as an hour: one or two digits forming 0-23; -1 otherwise.
int typed_hour();
// DATE/TIME over a typed hour while no start time is set: the digits
// become the start hour, shown "%02d:" at (43,6) in a cleared list area.
// false when the shortcut does not apply.
bool apply_hour_shortcut();
// A character goes in at the cursor of the typed text, the rest of the
// text moving on (a line longer than 26 is cut again).
void insert_typed_char(int code);
// The SEARCH indicator off.
void schedule_search_off();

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
// Item entry with how (ENTRY_NEW, ENTRY_AS_SHOWN) and a first command;
// what it leaves over is handled by the mode.
void run_item_entry(int how, const Command& first);
// The current date becomes d: the typed text and the times go, the date
// line and the list are drawn, with the whole week strip or only the two
// day numbers.  Returns the number of items on d.
int show_schedule_date(const Date& d, bool whole_week);

// The schedule pair and the calendar opened under the current names (the
// calendar without reserving its area); the index written back (0 or -1);
// both closed (an empty kind and an empty calendar leave no files).
void open_schedule_files();
int flush_schedule_index();
void close_schedule_files();

// F6.
void schedule_function_menu();

}  // namespace kem
