// Calendar arithmetic shared by the schedule, the calendar, printing and the
// transfers: leap years, weekdays, month lengths, the date key that orders
// dates, and moves by day and week within 1 January 1901 to 31 December
// 2099.
//
// Dates are kept with the full year here; the files and index entries hold
// year - 1900 in one byte, and only the code that reads or writes those
// bytes converts.
#pragma once
#include <array>
#include <cstdint>

namespace kem {

constexpr int FIRST_YEAR = 1901;
constexpr int LAST_YEAR = 2099;
constexpr int YEAR_BASE = 1900;  // what the year bytes of the files count from

struct Date {
    int year = FIRST_YEAR;  // full year
    int month = 1;
    int day = 1;
    bool operator==(const Date&) const = default;
};

// Days of months 1-12 (index 0 holds 0); February as in a common year.
extern const std::array<int8_t, 13> month_length;
// "SUN" ... "SAT", index 0 = Sunday.
extern const char* const weekday_names[7];
// "SUNDAY   " ... "SATURDAY ", blank-padded to nine characters.
extern const char* const weekday_long_names[7];

int is_leap_year(int year);
// Weekday of the 1st of the month, 0 = Sunday; leap receives the year's
// leap flag.
int first_weekday(int year, int month, int& leap);
int first_weekday(int year, int month);
// Days in a month of a year (February 29 in leap years); 0 for a month
// outside 1-12.
int days_in_month(int year, int month);
int weekday_of(const Date& d);

// (year - 1900) x 372 + month x 31 + day: dates compare as their keys.
int32_t date_key(int year_byte, int month, int day);
int32_t date_key(const Date& d);

// Month 1-12 and a day within the month; any year.
bool is_calendar_date(const Date& d);
// A calendar date from 1 January 1901 to 31 December 2099.
bool valid_date(const Date& d);
// The nearest date of the range for one outside it (a PC clock can be set
// to any year).
Date clamp_to_range(const Date& d);
// The PC's date from the platform clock, brought into that range.
Date today_from_clock();

// One day on or back, across months and years, with no range check.
Date next_day(const Date& d);
Date prev_day(const Date& d);
// The Sunday of the week that holds the date (may lie in the month or year
// before).
Date week_sunday(const Date& d);

// The month after and before (December is followed by January of the next
// year).
void next_month(int& year, int& month);
void prev_month(int& year, int& month);

}  // namespace kem
