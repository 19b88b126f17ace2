#include "schedule/schedule_search.h"

#include <algorithm>
#include <vector>

#include "addressbook/book_search.h"
#include "schedule/schedule_mode.h"
#include "schedule/schedule_screen.h"
#include "schedule/search_walk.h"
#include "schedule/time_fields.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

ScheduleRun& run = schedule.run;
ScheduleSearchState& search = schedule.run.search;

// The matches of d become the list, from the first line of the match at
// index `first` of them (the last one when first is -1).
void show_matches_of(const Date& d, int first) {
    ScheduleDrawing dr;
    const bool moved = !(d == run.item.date);
    run.item.date = d;
    if (moved) draw_week_strip(d, true);
    draw_date_line(d);
    std::vector<int> items = matches_on(search, d);
    set_list_items(items);
    int top = 0;
    if (!items.empty()) {
        int k = first < 0 ? static_cast<int>(items.size()) - 1 : std::min<int>(first, static_cast<int>(items.size()) - 1);
        top = std::max(0, list_line_of(items[static_cast<size_t>(k)]));
    }
    run.view = ScheduleView::RESULTS;
    draw_list_from(top);
    update_schedule_cursor();
}

// The search found nothing: the notice, and what the key typed at it does.
void answer_not_found() {
    const int answer = search_notice(kind_state.entry_count == 0 ? SEARCH_NO_RECORD : SEARCH_NOT_FOUND);
    if (answer >= KIND_TELEPHONE && answer <= KIND_QUIT) {
        handle_schedule_command(Command{static_cast<int16_t>(answer), CMD_NONE, MOVE_NONE}, 0);
        return;
    }
    if (answer > KIND_QUIT) {
        // A new search string begins with the character.
        start_typed_text(answer);
    } else {
        // The search as typed, to be corrected.
        run.item.start = search.from;
        run.item.end = search.to;
    }
    begin_typing();
}

}  // namespace

void schedule_search(int kind) {
    normalise_times(run.item);
    if (run.item.length == 0 && !run.item.start.present()) return;
    search = ScheduleSearchState{};
    search.kind = kind;
    search.text = run.item.text;
    search.length = run.item.length;
    search.from = run.item.start;
    search.to = run.item.end;
    run.item.start = run.item.end = ClockTime{};
    cursor_enable(0);
    show_searching_box();
    if (!judge_schedule_items(search)) {
        // Esc: the search is given up.
        show_quiet_list();
        return;
    }
    Date found;
    int first = 0;
    if (!next_match_date(search, run.today, 1, true, found)) {
        // Nothing from today on: back from the day before.
        if (!next_match_date(search, run.today, -1, false, found)) {
            answer_not_found();
            return;
        }
        first = -1;
    }
    empty_typed_text();
    run.item.mark = false;
    set_schedule_header("D  A  T  A  ");
    show_matches_of(found, first);
    if (!prog.search_flag) toggle_search();
}

void schedule_results_move(int move) {
    ScheduleDrawing dr;
    if (scroll_list(move)) return;
    // The date's matches end here: on to the next date that has one.
    const int direction = move == MOVE_DOWN || move == MOVE_PGDN ? 1 : -1;
    Date d;
    if (!next_match_date(search, run.item.date, direction, false, d)) return;
    if (direction > 0) {
        show_matches_of(d, 0);
        return;
    }
    show_matches_of(d, -1);
    if (move == MOVE_PGUP) draw_list_from(std::max(0, static_cast<int>(run.lines.size()) - LIST_PAGE));
}

}  // namespace kem
