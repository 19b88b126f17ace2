// The left pane: the month header, the time-frame ruler and one row per
// day of the week with the day's bars and the term markers.
#include <cstddef>

#include "schedule/calendar_data.h"
#include "schedule/schedule_screen.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr uint8_t CH_LINE = 196;
constexpr uint8_t CH_TICK = 219;
constexpr uint8_t CH_END = 215;
constexpr uint8_t CH_OUTSIDE = 7;
constexpr uint8_t CH_UP = 24;
constexpr uint8_t CH_DOWN = 25;
constexpr uint8_t CH_BOTH = 18;
constexpr uint8_t CH_THROUGH = 179;

// The track has 25 columns, one for each offset from 0 to 24 that frame_offset can give.
constexpr int TRACK_LEFT = 13;
constexpr int TRACK_RIGHT = 37;

// Weekday 0 is Sunday, so the days stand on rows 7, 9 and so on to 19.
int week_row(int weekday) { return 7 + 2 * weekday; }

// The hours a frame runs over and the shortest item that gets a bar.
struct Frame {
    int start_hour;
    int end_hour;
    int min_length;
};

Frame frame_of(int time_frame) {
    switch (time_frame) {
    case 1: return {0, 24, 30};
    case 2: return {6, 22, 15};
    case 3: return {8, 22, 15};
    default: return {8, 20, 15};
    }
}

const char* ruler_of(int time_frame) {
    switch (time_frame) {
    case 1: return "0   4   8   12  16  20  24";
    case 2: return "6  8 10 12 14 16 18 20 22";
    case 3: return "8 10 12 14 16 18 20 22";
    default: return "8   10  12  14  16  18  20";
    }
}

// One normal item's bar on its week row.
void draw_bar(int row, const uint8_t* e, int time_frame) {
    const Frame f = frame_of(time_frame);
    ClockTime s = entry_start(e), t = entry_end(e);
    if (!s.present()) {
        put_char(12, row, CH_OUTSIDE, 1);
        return;
    }
    const int S = s.minutes();
    // An offset of -1 means the start lies outside the frame; the bar then begins at the left
    // edge, if one is drawn at all.
    const int cs = frame_offset(S, time_frame);
    const bool start_out = cs < 0;
    const int c1 = start_out ? TRACK_LEFT : TRACK_LEFT + cs;
    int c2 = TRACK_RIGHT;
    bool end_out = false, bar = false, nothing = false;
    if (!t.present()) {
        // With no end there is no bar: a start inside the frame gets a single tick, one outside it
        // the mark in column 12.
        end_out = true;
    } else {
        const int E = t.minutes();
        const int ce = frame_offset(E, time_frame);
        const bool is_short = E - S < f.min_length;
        if (ce >= 0) {
            if (S > E) {
                // It runs past midnight: on to the end of the frame.
                if (start_out)
                    end_out = true;
                else if (c1 == TRACK_RIGHT)
                    nothing = true;
                else
                    bar = true;
            } else if (ce > 0) {
                // The bar normally stops one column before the end's own: 9:00 to 11:00 in the
                // 8-20 frame has offsets 2 and 6, so it fills columns 15 to 18, four half hours.
                // When both times share a column, or the end is at offset 24, the end's own column
                // is used.
                c2 = (ce == cs || ce == 24) ? TRACK_LEFT + ce : TRACK_LEFT + ce - 1;
                bar = !is_short && (t.hour < f.end_hour || (t.hour == f.end_hour && c1 != c2));
            }
        } else if ((s.hour < f.start_hour || !start_out) && (t.hour >= f.end_hour || S > E)) {
            // The end lies beyond the frame, so c2 stays at the right edge: 7:00 to 21:00 in the
            // 8-20 frame fills the whole track. A start already in the last column gets the end
            // sign instead of a bar.
            bar = c1 < TRACK_RIGHT;
        } else {
            // Neither time touches the frame, as with 6:00 to 7:00 in the 8-20 frame, or the end
            // is before it.
            end_out = true;
        }
    }
    if (start_out && end_out) {
        put_char(12, row, CH_OUTSIDE, 1);
    } else if (bar) {
        for (int c = c1; c <= c2; ++c) put_char(c, row, c == TRACK_RIGHT ? CH_END : ' ', c == TRACK_RIGHT ? 1 : 2);
    } else if (!nothing) {
        // An item without a bar is one sign at its start. The tick replaces only an untouched line
        // cell, so it never cuts into a bar drawn earlier on the row.
        if (c1 == TRACK_RIGHT)
            put_char(c1, row, CH_END, 1);
        else if (read_cell(c1, row) == CH_LINE)
            put_char(c1, row, CH_TICK, 1);
    }
}

// The marker of column 11 for one day from the term items that cover it.
uint8_t week_term_marker(const Date& d) {
    const int32_t key = date_key(d);
    uint8_t marked = 0;
    for (int i = 0; i < kind_state.entry_count; ++i) {
        const uint8_t* e = schedule_entry(i);
        if (!entry_is_term(e)) continue;
        int32_t from = date_key(entry_date(e)), to = date_key(entry_to_date(e));
        // Both ends of the range belong to the term.
        if (key < from || key > to) continue;
        if (key == from) {
            // A start on this day is only noted and the search goes on, since a later item may end
            // here or run through. A one-day term gives CH_BOTH, which a longer term starting the
            // same day turns into CH_UP.
            if (marked == 0 || marked == CH_BOTH)
                marked = key == to ? CH_BOTH : CH_UP;
            else if (marked == CH_DOWN && key != to)
                marked = CH_THROUGH;
        } else if (key == to) {
            // The first item in index order that ends here or runs through settles the marker at
            // once; starts noted before it turn an end into CH_THROUGH.
            return marked == 0 ? CH_DOWN : CH_THROUGH;
        } else {
            return CH_THROUGH;
        }
    }
    return marked;
}

bool past_range(const Date& d) { return d.year > LAST_YEAR; }

}  // namespace

int frame_offset(int t, int time_frame) {
    if (time_frame == 1) {
        if (t < 0 || t > 1439) return -1;
        if (t < 30) return 0;
        // Rounds to the nearest hour: 30 to 89 give 1, 90 gives 2, and 1439 gives 24, the right
        // edge.
        return (t - 29 + 59) / 60;
    }
    if (t < 480 || t > 1200) return -1;
    if (t < 495) return 0;
    // Rounds to the nearest half hour after 8:00: 495 to 524 give 1, 525 gives 2, and 1200 gives
    // 24.
    return (t - 494 + 29) / 30;
}

void load_week_highlights(const Date& d) {
    int y = d.year, m = d.month;
    // A week reaches into one neighbouring month at most. Before the 15th that can only be the
    // previous month, from then on only the next, so two months cover it.
    if (d.day < 15) prev_month(y, m);
    schedule.run.pair_year = y;
    schedule.run.pair_month = m;
    load_month_pair(y, m, schedule.run.week_highlight);
}

bool week_day_highlighted(const Date& d) {
    const ScheduleRun& r = schedule.run;
    // Relies on load_week_highlights having run for this week; a day outside the loaded pair
    // counts as not highlighted.
    int y = r.pair_year, m = r.pair_month;
    for (std::size_t half = 0; half < 2; ++half) {
        if (d.year == y && d.month == m && d.day >= 1 && d.day <= 32) return r.week_highlight[half][static_cast<std::size_t>(d.day - 1)] != 0;
        next_month(y, m);
    }
    return false;
}

void draw_day_number(const Date& d, bool current) {
    put_number(9, week_row(weekday_of(d)), "%2d", d.day, current ? 2 : 1);
}

void draw_day_bars(const Date& d) {
    const int row = week_row(weekday_of(d));
    put_char(12, row, ' ', 1);
    // The line must be laid before the bars, because draw_bar reads the cells to decide whether a
    // tick may go there.
    repeat_char(TRACK_LEFT, row, CH_LINE, 0, TRACK_RIGHT - TRACK_LEFT);
    // A bar of the week shown before may have ended here.
    put_char(TRACK_RIGHT, row, ' ', 1);
    const int32_t key = date_key(d);
    for (int i = 0; i < kind_state.entry_count; ++i) {
        const uint8_t* e = schedule_entry(i);
        // Term items get no bar; they show only in the marker column.
        if (entry_is_term(e) || date_key(entry_date(e)) != key) continue;
        draw_bar(row, e, settings.time_frame);
    }
}

void draw_term_markers(const Date& d) {
    Date day = week_sunday(d);
    for (int w = 0; w < 7; ++w, day = next_day(day)) {
        // The last week can run past the final year; those days get a blank without a search.
        uint8_t m = past_range(day) ? 0 : week_term_marker(day);
        put_char(11, week_row(w), m ? m : ' ', 1);
    }
}

void draw_week_strip(const Date& d, bool mark_current) {
    // The highlights are loaded first because the weekday names below are drawn from them.
    load_week_highlights(d);
    fill_area(5, 3, 37, 19, 0);
    put_text(8, 3, "[      -   ]", 1);
    put_number(10, 3, "%4d", d.year, 1);
    put_number(17, 3, "%-2d", d.month, 1);
    put_text(12, 4, ruler_of(settings.time_frame), 1);
    repeat_char(TRACK_LEFT, 5, CH_LINE, 0, TRACK_RIGHT - TRACK_LEFT + 1);
    for (int c = TRACK_LEFT; c < TRACK_RIGHT; c += 4) put_char(c, 5, CH_TICK, 1);
    put_char(TRACK_RIGHT, 5, CH_END, 1);
    Date day = week_sunday(d);
    for (int w = 0; w < 7; ++w, day = next_day(day)) {
        put_text(5, week_row(w), weekday_names[w], week_day_highlighted(day) ? 2 : 1);
        draw_day_number(day, mark_current && day == d);
        draw_day_bars(day);
    }
    draw_term_markers(d);
}

}  // namespace kem
