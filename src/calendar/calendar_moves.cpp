/*
 * Calendar positions are worked out by turning a year and month into one running month number,
 * adding or subtracting, and turning the result back. The step back to a position holds the number
 * within the range, so paging stops at either end, and it gives no cursor until the caller sets
 * one. Nothing is drawn and no state is shared: a result depends on the arguments alone.
 */
#include "calendar/calendar_moves.h"

namespace kem {

namespace {

// Months counted from January 1901: 0 .. 2387.
int month_number(int year, int month) { return (year - FIRST_YEAR) * 12 + month - 1; }
// 198 x 12 + 10 = 2386, November 2099. It is one below the last month number, so the second month
// of a pair stays in range.
constexpr int LAST_FIRST = (LAST_PAIR_YEAR - FIRST_YEAR) * 12 + LAST_PAIR_MONTH - 1;

CalendarPosition pair_at(int number) {
    if (number < 0) number = 0;
    if (number > LAST_FIRST) number = LAST_FIRST;
    CalendarPosition p;
    p.year = FIRST_YEAR + number / 12;
    p.month = number % 12 + 1;
    return p;
}

// Where a date stands in the pair p: 0 or 1 for its half, -1 before the
// pair, 2 after it.
int half_of(const CalendarPosition& p, const Date& d) {
    const int k = month_number(d.year, d.month) - month_number(p.year, p.month);
    return k < 0 ? -1 : (k > 1 ? 2 : k);
}

}  // namespace

void second_month(const CalendarPosition& p, int& year, int& month) {
    year = p.year;
    month = p.month;
    next_month(year, month);
}

void cursor_month(const CalendarPosition& p, int& year, int& month) {
    if (p.day > 0 && p.half == 1) {
        second_month(p, year, month);
    } else {
        year = p.year;
        month = p.month;
    }
}

int cursor_month_days(const CalendarPosition& p) {
    int y = 0, m = 0;
    cursor_month(p, y, m);
    return days_in_month(y, m);
}

bool has_cursor(const CalendarPosition& p) { return p.day > 0; }

Date cursor_date(const CalendarPosition& p) {
    int y = 0, m = 0;
    cursor_month(p, y, m);
    return Date{y, m, p.day > 0 ? p.day : 1};
}

CalendarPosition pair_showing(int year, int month, int day) {
    const int n = month_number(year, month);
    CalendarPosition p = pair_at(n);
    p.half = n > LAST_FIRST ? 1 : 0;
    p.day = day;
    return p;
}

CalendarPosition page_down(const CalendarPosition& p) { return pair_at(month_number(p.year, p.month) + 2); }

CalendarPosition page_up(const CalendarPosition& p) { return pair_at(month_number(p.year, p.month) - 2); }

bool move_cursor(CalendarPosition& p, int step) {
    if (p.day == 0) {
        if (step < 0) {
            int y = 0, m = 0;
            second_month(p, y, m);
            p.half = 1;
            p.day = days_in_month(y, m);
        } else {
            p.half = 0;
            p.day = 1;
        }
        return true;
    }
    Date d = cursor_date(p);
    for (int i = 0; i < (step < 0 ? -step : step); ++i) d = step < 0 ? prev_day(d) : next_day(d);
    // p has not been changed yet, so a refused step leaves both the pair and the cursor as they
    // were.
    if (!valid_date(d)) return false;
    int half = half_of(p, d);
    if (half < 0 || half > 1) {
        // The pair follows the cursor, two months at a time.
        const int first = month_number(p.year, p.month);
        // The half is worked out again because the pair may have been held at an end. From
        // October/November 2099 a step past November 30 asks for number 2387 but gets 2386, and
        // December is then the second month, not the first.
        p = pair_at(half < 0 ? first - 2 : first + 2);
        half = half_of(p, d);
    }
    p.half = half;
    p.day = d.day;
    return true;
}

bool type_day(CalendarPosition& p, int digit) {
    if (digit < 0 || digit > 9) return false;
    int day = digit;
    if (p.day > 0) {
        // Cursor on 12 and a typed 3 gives 23; a typed 5 after that gives 35, which no month has,
        // so the day becomes 5.
        const int two = (p.day % 10) * 10 + digit;
        if (two >= 1 && two <= cursor_month_days(p)) day = two;
    } else {
        p.half = 0;
    }
    if (day == 0 || day > cursor_month_days(p)) return false;
    p.day = day;
    return true;
}

}  // namespace kem
