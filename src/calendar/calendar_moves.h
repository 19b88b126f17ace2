// Where the calendar stands: the month pair it shows and its day cursor,
// and how the keys move them within January 1901 to December 2099.  Pure
// functions: the mode draws what they give.
#pragma once

#include "schedule/dates.h"

namespace kem {

// The last month that can begin a pair.
constexpr int LAST_PAIR_YEAR = LAST_YEAR;
constexpr int LAST_PAIR_MONTH = 11;

struct CalendarPosition {
    int year = FIRST_YEAR;  // the first month of the pair
    int month = 1;
    int half = 0;  // the month holding the cursor: 0 the first, 1 the second
    int day = 0;   // the cursor's day, 0 when there is no cursor
    bool operator==(const CalendarPosition&) const = default;
};

// The second month of the pair.
void second_month(const CalendarPosition& p, int& year, int& month);
// The cursor month (the first month when there is no cursor).
void cursor_month(const CalendarPosition& p, int& year, int& month);
int cursor_month_days(const CalendarPosition& p);
bool has_cursor(const CalendarPosition& p);
// The cursor's date; day 1 of the first month without a cursor.
Date cursor_date(const CalendarPosition& p);

// The pair that shows a date's month first; December 2099 is shown as the
// second month of November/December 2099.  With day 0 there is no cursor.
CalendarPosition pair_showing(int year, int month, int day);

// PgDn and PgUp: two months on or back (in 2099 no further than November;
// in 1901 February goes back to January and January stays); no cursor.
CalendarPosition page_down(const CalendarPosition& p);
CalendarPosition page_up(const CalendarPosition& p);

// The cursor moved by step days (-7 up, -1 left, 1 right, 7 down).  Without
// a cursor a step back places it on the last day of the second month and a
// step on on day 1 of the first.  A day outside the pair moves the pair two
// months that way (no further than 1901 and November 2099).  False when
// nothing moves (the first and last days of the range).
bool move_cursor(CalendarPosition& p, int step);

// A typed digit: with a cursor on day d the new day is (d mod 10) x 10 + k
// when the cursor month has it, else k; without a cursor k, in the first
// month.  False for 0 (which moves nothing) and for a day the month lacks.
bool type_day(CalendarPosition& p, int digit);

}  // namespace kem
