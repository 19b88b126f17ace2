// The calendar on the headless grid with a fake clock: the program run past
// its banner with a key script on a data directory of schedule and calendar
// files built from their formats, and readers of the month blocks.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/video.h"
#include "schedule/dates.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "support/calendar_files.h"
#include "support/flow.h"
#include "support/schedule_files.h"

namespace kem::test {

using Bytes = std::vector<unsigned char>;

// Wednesday 15 May 2024 is today unless a test says otherwise.
const Date CAL_TODAY{2024, 5, 15};

class CalendarScreen : public ::testing::Test {
protected:
    TempDir dir;
    Date today = CAL_TODAY;
    std::function<void()> extra_setup;
    FlowResult last;

    // Past the banner, then the keys (the calendar is "F10 F5").
    FlowResult run(const std::string& keys) {
        last = run_program(dir.path, {}, "Enter " + keys, [this] {
            use_fake_clock(today.year, today.month, today.day, 10, 0, 0);
            if (extra_setup) extra_setup();
        });
        return last;
    }
    void items(const std::vector<TestItem>& list) { write_schedule(dir.path, list); }
    // Items of the secret area: the same files under the secret set's names.
    void secret_items(const std::vector<TestItem>& list) {
        TempDir other;
        write_schedule(other.path, list);
        write_file_bytes(dir.file("HKN@OSM.SCH"), read_file_bytes(other.file("KEMTOOL.SCH")));
        write_file_bytes(dir.file("HKN@OSM.SMK"), read_file_bytes(other.file("KEMTOOL.SMK")));
    }
    void months(const std::vector<TestMonth>& list) { write_file_bytes(dir.file("KEMTOOL.CAL"), calendar_file(list)); }
    Bytes file(const std::string& name) { return read_file_bytes(dir.file(name)); }

    // Where a day of the month shown at base row 5 (first) or 13 (second)
    // stands: its number in col and col + 1, its mark in col + 2.
    static void cell_of(int base, int year, int month, int day, int& col, int& row) {
        const int k = first_weekday(year, month) + day - 1;
        col = 43 + 4 * (k % 7);
        row = base + 2 + k / 7;
    }
    static std::string day_text(int base, int year, int month, int day) {
        int c = 0, r = 0;
        cell_of(base, year, month, day, c, r);
        return row_text(c, r, 3);
    }
    static bool highlighted(int base, int year, int month, int day) {
        int c = 0, r = 0;
        cell_of(base, year, month, day, c, r);
        return is_reverse(c, r) && is_reverse(c + 1, r) && (grid_cell(c, r).deco & DECO_DAY_UNDERLINE) &&
               (grid_cell(c + 1, r).deco & DECO_DAY_UNDERLINE);
    }
    // The days shown highlighted in a block.
    static std::vector<int> highlighted_days(int base, int year, int month) {
        std::vector<int> out;
        for (int d = 1; d <= days_in_month(year, month); ++d)
            if (highlighted(base, year, month, d)) out.push_back(d);
        return out;
    }
    // The cells carrying the cursor's left edge: one for the one cursor.
    static std::vector<std::pair<int, int>> cursor_cells() {
        std::vector<std::pair<int, int>> out;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                if (grid_cell(c, r).deco & DECO_EDGE_LEFT) out.emplace_back(c, r);
        return out;
    }
    // The cells carrying a bracket of the cursor (open or close).
    static std::vector<std::pair<int, int>> bracket_cells(uint8_t deco) {
        std::vector<std::pair<int, int>> out;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                if (grid_cell(c, r).deco & deco) out.emplace_back(c, r);
        return out;
    }
    // Whether the one cursor stands on that day: both edges there, and the
    // only brackets in the blank cells before its number and after its
    // mark, which stay blank to whoever reads the cells.
    static bool cursor_on(int base, int year, int month, int day) {
        int c = 0, r = 0;
        cell_of(base, year, month, day, c, r);
        return cursor_cells() == std::vector<std::pair<int, int>>{{c, r}} &&
               (grid_cell(c + 1, r).deco & DECO_EDGE_RIGHT) &&
               bracket_cells(DECO_BRACKET_OPEN) == std::vector<std::pair<int, int>>{{c - 1, r}} &&
               bracket_cells(DECO_BRACKET_CLOSE) == std::vector<std::pair<int, int>>{{c + 3, r}} &&
               read_cell(c - 1, r) == 0 && read_cell(c + 3, r) == 0;
    }
    // No cursor at all: no edge and no bracket left anywhere.
    static bool no_cursor() {
        return cursor_cells().empty() && bracket_cells(DECO_BRACKET_OPEN).empty() &&
               bracket_cells(DECO_BRACKET_CLOSE).empty();
    }
    // The month header of a block: "[2024 - 5 ]".
    static std::string header(int base) { return row_text(43, base, 11); }
    static std::string header_of(int year, int month) {
        char text[16];
        std::snprintf(text, sizeof text, "[%4d - %-2d]", year, month);
        return text;
    }
    // The day number of the week strip's row of a weekday.
    static std::string strip_day(int weekday) { return row_text(9, 7 + 2 * weekday, 2); }
};

}  // namespace kem::test
