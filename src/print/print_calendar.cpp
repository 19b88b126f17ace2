// Calendar months on paper: the year line, the month's title and its grid
// of days with the highlighted ones in brackets, alone or two months side
// by side.
#include <cstdio>

#include "print/print_output.h"
#include "print/print_runs.h"
#include "schedule/calendar_data.h"
#include "schedule/dates.h"
#include "screen/run_escape.h"

namespace kem {

namespace {

// Each title is padded to 17 characters, the length print_single_block passes to print_line.
constexpr const char* MONTH_TITLES[12] = {
    "*** JANUARY ***  ", "*** FEBRUARY *** ", "***  MARCH  ***  ", "***  APRIL  ***  ",
    "***   MAY   ***  ", "***   JUNE   *** ", "***   JULY   *** ", "***  AUGUST  *** ",
    "*** SEPTEMBER ***", "*** OCTOBER ***  ", "*** NOVEMBER *** ", "*** DECEMBER *** ",
};
constexpr const char* WEEKDAY_LINE = " SUN MON TUE WED THU FRI SAT";
// The weekday line and six week lines. Six are enough: a 31-day month that starts in the last
// column has day 31 in week (6 + 31 - 1) / 7 = 5, counted from 0.
constexpr int GRID_LINES = 7;
constexpr int GRID_WIDTH = 28;
constexpr int TITLE_INDENT = 13;
constexpr int GRID_INDENT = 7;
// Counted before TITLE_INDENT is added: 13 + 39 puts the right title at column 52 on paper, over
// the grid that starts at 7 + 28 + 10 = 45.
constexpr int RIGHT_TITLE_COLUMN = 39;
constexpr int RIGHT_YEAR_COLUMN = 74;

using MonthGrid = std::array<std::array<char, GRID_WIDTH + 1>, GRID_LINES>;

// The calendar table counts years from YEAR_BASE, so the year is converted here. A month without
// an entry gives 0 and prints without brackets.
uint32_t highlighted_days(int year, int month) {
    int index = -1;
    return find_calendar_month(year - YEAR_BASE, month, index) == 0 ? month_day_bits(index) : 0;
}

void build_grid(int year, int month, MonthGrid& grid) {
    for (auto& line : grid) {
        line.fill(' ');
        line[GRID_WIDTH] = 0;
    }
    for (int i = 0; i < GRID_WIDTH; ++i) grid[0][static_cast<size_t>(i)] = WEEKDAY_LINE[i];
    const int w = first_weekday(year, month);
    const uint32_t bits = highlighted_days(year, month);
    for (int d = 1; d <= days_in_month(year, month); ++d) {
        auto& line = grid[static_cast<size_t>((w + d - 1) / 7 + 1)];
        const size_t cell = static_cast<size_t>((w + d - 1) % 7) * 4;
        if (d >= 10) line[cell + 1] = static_cast<char>('0' + d / 10);
        line[cell + 2] = static_cast<char>('0' + d % 10);
        if (bits & (0x80000000u >> (d - 1))) {
            line[cell] = '[';
            line[cell + 3] = ']';
        }
    }
}

void add_year(PrintLine& line, int year) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%d", year % 10000);
    line.add(buf);
}

int print_year(int indent, int year) {
    PrintLine line;
    add_year(line, year);
    return print_line(indent, line);
}

// A month alone: title, grid, two blank lines.
int print_single_block(int year, int month) {
    MonthGrid grid;
    build_grid(year, month, grid);
    if (print_line(TITLE_INDENT, MONTH_TITLES[month - 1], 17) != 0 || print_newlines(1) != 0) return -1;
    for (const auto& line : grid)
        if (print_line(GRID_INDENT, line.data(), GRID_WIDTH) != 0) return -1;
    return print_newlines(2);
}

int print_pair_block(int year, int month) {
    int ry = year, rm = month;
    next_month(ry, rm);
    MonthGrid left, right;
    build_grid(year, month, left);
    build_grid(ry, rm, right);
    PrintLine titles;
    titles.add(MONTH_TITLES[month - 1]);
    titles.pad_to(RIGHT_TITLE_COLUMN);
    titles.add(MONTH_TITLES[rm - 1]);
    if (print_line(TITLE_INDENT, titles) != 0 || print_newlines(1) != 0) return -1;
    // Both grids have GRID_LINES lines however long the month is, so they join line by line. A
    // joined line ends at column 7 + 28 + 10 + 28 = 73, within the 80 characters after which
    // PrintLine drops the rest.
    for (int i = 0; i < GRID_LINES; ++i) {
        PrintLine line;
        line.add(left[static_cast<size_t>(i)].data());
        line.add("          ");
        line.add(right[static_cast<size_t>(i)].data());
        if (print_line(GRID_INDENT, line) != 0) return -1;
    }
    return print_newlines(2);
}

// Counts months straight through the new year: December 1994 is 23939 and January 1995 is 23940.
int month_number(const Date& d) { return d.year * 12 + d.month - 1; }

}  // namespace

int print_one_month(int year, int month, bool first_of_run) {
    if (wait_printer() != 0) return -1;
    if (first_of_run && print_newlines(1) != 0) return -1;
    if (print_year(2, year) != 0 || print_single_block(year, month) != 0) return -1;
    return print_newlines(4);
}

int print_month_period(const Period& period) {
    if (wait_printer() != 0) return -1;
    int left = month_number(period.to) - month_number(period.from) + 1;
    // A period within one month, or one that runs backwards, prints nothing and still counts as
    // success.
    if (left < 2) return 0;
    if (print_newlines(1) != 0) return -1;
    int y = period.from.year, m = period.from.month;
    int year_shown = 0;
    while (left > 0) {
        const bool pair = left >= 2;
        int ry = y, rm = m;
        next_month(ry, rm);
        if (year_shown == 0 && pair && m == 12) {
            // The first pair spans the new year: both years on one line,
            // each over its month.
            PrintLine line;
            line.pad_to(2);
            add_year(line, y);
            line.pad_to(RIGHT_YEAR_COLUMN);
            add_year(line, ry);
            if (print_line(0, line) != 0) return -1;
        } else if (y != year_shown) {
            // A lone last month of a new year gets its year as a pair does.
            if (print_year(2, y) != 0) return -1;
        } else if (pair && ry != y) {
            // A later pair of December and January: the left year is already on paper, so only the
            // new one is printed, over the right month. October 1994 to January 1995 comes here
            // with its second pair.
            if (print_year(RIGHT_YEAR_COLUMN, ry) != 0) return -1;
        }
        if (pair) {
            if (print_pair_block(y, m) != 0) return -1;
            // print_byte looks for Esc only while the printer is not ready, so a printer that
            // never makes the run wait is covered here.
            if (escape_pressed()) return -1;
            year_shown = ry;
            y = ry;
            m = rm;
            next_month(y, m);
            left -= 2;
        } else {
            if (print_single_block(y, m) != 0) return -1;
            left -= 1;
        }
    }
    return print_newlines(4);
}

}  // namespace kem
