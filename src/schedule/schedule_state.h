// The state of the schedule mode: the date it stands on (kept between its
// runs and shared with the calendar), the item list of that date, the text
// typed in the right pane, the item entry and the search, and the hooks
// through which the other subsystems join the mode.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "schedule/schedule_items.h"
#include "screen/editor.h"
#include "screen/keys.h"

namespace kem {

// One row of the item list: which item (index position) and which of its
// rows (its display line, or its time rows).
struct ListLine {
    int16_t pos = 0;
    int16_t line = 0;
};

constexpr int LIST_TOP = 6;
constexpr int LIST_BOTTOM = 19;
constexpr int LIST_ROWS = LIST_BOTTOM - LIST_TOP + 1;  // 14
constexpr int LIST_PAGE = 13;
constexpr int TEXT_LEFT = 49;

enum class ScheduleView : int8_t {
    LIST,     // the items of the current date
    TYPING,   // a text (or a start time) is being typed in the right pane
    RESULTS,  // search results are shown
};
const char* schedule_view_name(ScheduleView v);

// Where the input of an item entry stands.
enum class EntryInput : int8_t { TIMES, TEXT, ALARM };

struct ItemEntryState {
    // The entry holds the right pane (its layout is drawn, the item is
    // being typed or changed).
    bool open = false;
    EntryInput input = EntryInput::TEXT;
    int field = 1;        // time field 1-4, or alarm field 1-2
    int alarm_row = -1;   // the row the alarm line stands on, -1 none
};

// The search and the results it shows.
struct ScheduleSearchState {
    int kind = 0;  // 1 SEARCH, 2 RANDOM SEARCH
    // The search string (the typed text, compared as one whole) and the
    // search times.
    std::array<uint8_t, SCHEDULE_TEXT_BUFFER> text{};
    int16_t length = 0;
    ClockTime from{}, to{};
    // Per index position: -1 not looked at yet, 0 no match, 1 a match.
    std::vector<int8_t> verdict;
};

struct ScheduleRun {
    bool running = false;    // the schedule driver owns the screen
    bool screen_up = false;  // its panes are drawn (notices may redraw them)
    bool drawing = false;    // a pane is being drawn: a notice in between redraws nothing
    ScheduleView view = ScheduleView::LIST;
    // The item being shown or edited; its date is the current date, its
    // text buffer the one the typing goes into.
    ScheduleItem item{};
    Date today{};
    int current = -1;         // index position of the current item, -1 none
    int first_upcoming = 0;   // the first entry dated today or later
    int day_count = 0;        // items on the current date
    bool alarm_view = false;
    ItemEntryState entry{};
    ScheduleSearchState search{};
    // The item list of the current date and the line on its top row.
    std::vector<ListLine> lines;
    int list_top = 0;
    // Cursor of the typed text (the byte offset beside it).
    EditCursor cursor{TEXT_LEFT, LIST_TOP, 0};
    int16_t offset = 0;
    // The calendar highlights of the month pair around the week shown.
    std::array<std::array<uint8_t, 32>, 2> week_highlight{};
    int pair_year = FIRST_YEAR;
    int pair_month = 1;
    // CLEAR was the last command and nothing has been typed since: F9 then
    // changes the password inside the secret area instead of leaving it.
    bool clear_pending = false;
    // A failed index write at the end restarts the mode once.
    bool restarted = false;
    bool leave = false;
};

struct ScheduleState {
    // The date the schedule and the calendar come back to; set once the
    // schedule has run (or the calendar was left on a day).
    Date kept{};
    bool kept_set = false;
    // The mode the schedule was last left for (the calendar starts on the
    // kept date only when it comes straight from the schedule); 0 none.
    int16_t left_for = 0;
    ScheduleRun run{};
};
extern ScheduleState schedule;
void reset_schedule_state();

// Registered by the subsystems that the FUNCTION menu and F9 lead to.
// While a hook is null its keys do nothing.
struct ScheduleHooks {
    // The communication menu: 1 all-data transmit, 2 receive, 0 nothing.
    int (*communication_menu)(int kind) = nullptr;
    // Moves the item at pos to the other area: -1 when nothing changed,
    // -2 when the pair open afterwards (of either area) has no item to
    // show, else the item's index position in the pair open afterwards.
    // The schedule's current date is the date to show.
    int (*transfer_item)(int pos) = nullptr;
    // F9 (after_clear: CLEAR came directly before it with nothing typed):
    // the kind whose driver runs next, its tabs and bar drawn and the
    // open pair closed, or 0 to stay.
    int (*secret_key)(int kind, bool after_clear) = nullptr;
};
extern ScheduleHooks schedule_hooks;

}  // namespace kem
