/*
 * Does calendar arithmetic on full years, with month lengths and leap years as the base on which
 * weekdays, range checks and day steps are built. The functions keep no state; those that move a
 * month change the caller's year and month in place.
 */
#include "schedule/dates.h"

#include <cstddef>

#include "platform/clock.h"

namespace kem {

const std::array<int8_t, 13> month_length = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

const char* const weekday_names[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

const char* const weekday_long_names[7] = {"SUNDAY   ", "MONDAY   ", "TUESDAY  ", "WEDNESDAY",
                                           "THURSDAY ", "FRIDAY   ", "SATURDAY "};

int is_leap_year(int year) { return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 1 : 0; }

int first_weekday(int year, int month, int& leap) {
    leap = is_leap_year(year);
    // leap is set before this check, so it holds even for a bad month; the 0 returned then looks
    // the same as Sunday.
    if (month < 1 || month > 12) return 0;
    // The weekday of 1 January from the year itself and the leap days before
    // it, then the days of the months before.
    int w = (year % 7) + ((year - 1) / 4 % 7) - ((year - 1) / 100 % 7) + ((year - 1) / 400 % 7);
    // For 1901 the sum is 4 + 6 - 5 + 4 = 9, which leaves 2, a Tuesday.
    w %= 7;
    for (int m = 1; m < month; ++m) w += month_length[static_cast<std::size_t>(m)];
    if (leap && month > 2) w += 1;
    w %= 7;
    return w < 0 ? w + 7 : w;
}

int first_weekday(int year, int month) {
    int leap = 0;
    return first_weekday(year, month, leap);
}

int days_in_month(int year, int month) {
    if (month < 1 || month > 12) return 0;
    return month_length[static_cast<std::size_t>(month)] + (month == 2 ? is_leap_year(year) : 0);
}

int weekday_of(const Date& d) {
    int w = (first_weekday(d.year, d.month) + d.day - 1) % 7;
    return w < 0 ? w + 7 : w;
}

// 372 is 12 x 31, which keeps the order across years: 31 December adds 403, and 1 January of the
// next year 372 + 32 = 404.
int32_t date_key(int year_byte, int month, int day) { return year_byte * 372 + month * 31 + day; }

int32_t date_key(const Date& d) { return date_key(d.year - YEAR_BASE, d.month, d.day); }

bool is_calendar_date(const Date& d) {
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= days_in_month(d.year, d.month);
}

bool valid_date(const Date& d) { return d.year >= FIRST_YEAR && d.year <= LAST_YEAR && is_calendar_date(d); }

// A year outside the range gives the first or last day of the range, whatever the month and day.
// Otherwise the month is corrected before the day, whose limit depends on it: 31 April becomes 30
// April.
Date clamp_to_range(const Date& d) {
    if (d.year < FIRST_YEAR) return Date{FIRST_YEAR, 1, 1};
    if (d.year > LAST_YEAR) return Date{LAST_YEAR, 12, 31};
    Date r = d;
    if (r.month < 1) r.month = 1;
    if (r.month > 12) r.month = 12;
    if (r.day < 1) r.day = 1;
    int n = days_in_month(r.year, r.month);
    if (r.day > n) r.day = n;
    return r;
}

Date next_day(const Date& d) {
    Date r = d;
    if (++r.day > days_in_month(r.year, r.month)) {
        r.day = 1;
        next_month(r.year, r.month);
    }
    return r;
}

Date prev_day(const Date& d) {
    Date r = d;
    if (--r.day < 1) {
        prev_month(r.year, r.month);
        // The month has to step back first, since the day becomes that month's last: 1 March 2000
        // gives 29 February.
        r.day = days_in_month(r.year, r.month);
    }
    return r;
}

Date week_sunday(const Date& d) {
    Date r = d;
    // The weekday number is also the number of days back to Sunday, so a Sunday returns itself.
    for (int w = weekday_of(d); w > 0; --w) r = prev_day(r);
    return r;
}

void next_month(int& year, int& month) {
    if (++month > 12) {
        month = 1;
        ++year;
    }
}

void prev_month(int& year, int& month) {
    if (--month < 1) {
        month = 12;
        --year;
    }
}

Date today_from_clock() {
    DosDate d;
    get_dos_date(d);
    return clamp_to_range(Date{d.year, d.month, d.day});
}

}  // namespace kem
