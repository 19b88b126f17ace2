// The calendar arithmetic: weekdays over the whole range, leap years, valid
// dates, moves by day and week, and the digit rules of typed dates.
#include <gtest/gtest.h>

#include "schedule/date_fields.h"
#include "schedule/dates.h"

namespace kem {
namespace {

TEST(Dates, WeekdaysOfKnownDates) {
    struct Case {
        Date date;
        int weekday;
    } cases[] = {
        {{1901, 1, 1}, 2},    // Tuesday, the first day of the range
        {{2000, 3, 1}, 3},    // Wednesday, after the 29th of a leap February
        {{2000, 2, 29}, 2},
        {{1904, 2, 29}, 1},
        {{2024, 5, 15}, 3},
        {{2099, 12, 31}, 4},  // Thursday, the last day
    };
    for (const Case& c : cases)
        EXPECT_EQ(weekday_of(c.date), c.weekday) << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

TEST(Dates, FirstWeekdayAgreesWithCountingEveryDayOfTheRange) {
    // From 1 January 1901 (a Tuesday) day by day: every month's first day
    // must get the weekday the count gives, and the month lengths must
    // lead exactly to 31 December 2099.
    Date d{1901, 1, 1};
    int weekday = 2;
    int days = 0;
    while (true) {
        if (d.day == 1) {
            int leap = -1;
            ASSERT_EQ(first_weekday(d.year, d.month, leap), weekday) << d.year << "-" << d.month;
            ASSERT_EQ(leap, is_leap_year(d.year));
        }
        if (d == Date{2099, 12, 31}) break;
        d = next_day(d);
        weekday = (weekday + 1) % 7;
        ++days;
    }
    EXPECT_EQ(days + 1, 199 * 365 + 49);  // 49 leap days from 1904 to 2096
}

TEST(Dates, LeapYearsAndValidDates) {
    EXPECT_EQ(is_leap_year(1900), 0);
    EXPECT_EQ(is_leap_year(1904), 1);
    EXPECT_EQ(is_leap_year(2000), 1);
    EXPECT_EQ(is_leap_year(2100), 0);
    EXPECT_EQ(is_leap_year(2023), 0);

    EXPECT_FALSE(valid_date({1900, 2, 29})) << "never accepted";
    EXPECT_FALSE(valid_date({1900, 12, 31})) << "before the range";
    EXPECT_TRUE(valid_date({1901, 1, 1}));
    EXPECT_TRUE(valid_date({2000, 2, 29}));
    EXPECT_FALSE(valid_date({2001, 2, 29}));
    EXPECT_FALSE(valid_date({2023, 4, 31}));
    EXPECT_FALSE(valid_date({2023, 13, 1}));
    EXPECT_FALSE(valid_date({2023, 0, 1}));
    EXPECT_FALSE(valid_date({2023, 5, 0}));
    EXPECT_TRUE(valid_date({2099, 12, 31}));
    EXPECT_FALSE(valid_date({2100, 3, 1})) << "after the range";

    EXPECT_EQ(days_in_month(2000, 2), 29);
    EXPECT_EQ(days_in_month(1900, 2), 28);
    EXPECT_EQ(days_in_month(2023, 13), 0);
}

TEST(Dates, MovesAcrossMonthsAndYearsAndTheWeekOfTheFirstDay) {
    EXPECT_EQ(next_day({1999, 12, 31}), (Date{2000, 1, 1}));
    EXPECT_EQ(next_day({2000, 2, 28}), (Date{2000, 2, 29}));
    EXPECT_EQ(next_day({2001, 2, 28}), (Date{2001, 3, 1}));
    EXPECT_EQ(prev_day({2000, 3, 1}), (Date{2000, 2, 29}));
    EXPECT_EQ(prev_day({1901, 1, 1}), (Date{1900, 12, 31}));
    // The week of 1 January 1901 begins in 1900.
    EXPECT_EQ(week_sunday({1901, 1, 1}), (Date{1900, 12, 30}));
    EXPECT_EQ(week_sunday({2024, 5, 15}), (Date{2024, 5, 12}));
    EXPECT_EQ(week_sunday({2024, 5, 12}), (Date{2024, 5, 12}));

    EXPECT_LT(date_key({1999, 12, 31}), date_key({2000, 1, 1}));
    EXPECT_LT(date_key({2000, 1, 31}), date_key({2000, 2, 1}));
    EXPECT_EQ(date_key(100, 1, 1), 100 * 372 + 31 + 1);

    EXPECT_EQ(clamp_to_range({1980, 1, 1}), (Date{1980, 1, 1}));
    EXPECT_EQ(clamp_to_range({1850, 6, 6}), (Date{1901, 1, 1}));
    EXPECT_EQ(clamp_to_range({2150, 6, 6}), (Date{2099, 12, 31}));
}

// The digits a field holds after typing a sequence, and the value it is
// accepted as (0: asked again).
struct Typed {
    int field;
    const char* keys;
    int year, month;  // already entered
    const char* holds;
    int accepted;
};

TEST(DateFields, DigitsRestartTheFieldInsteadOfBeingRefused) {
    const Typed cases[] = {
        {DATE_FIELD_YEAR, "95", 0, 0, "95", 1995},
        {DATE_FIELD_YEAR, "0", 0, 0, "0", 0},
        {DATE_FIELD_YEAR, "1900", 0, 0, "190", 0},  // the last 0 is refused
        {DATE_FIELD_YEAR, "1901", 0, 0, "1901", 1901},
        {DATE_FIELD_YEAR, "2099", 0, 0, "2099", 2099},
        {DATE_FIELD_YEAR, "20991", 0, 0, "2099", 2099},  // no fifth digit
        {DATE_FIELD_YEAR, "210", 0, 0, "10", 1910},  // 21 takes no third digit
        {DATE_FIELD_YEAR, "1955", 0, 0, "1955", 1955},
        {DATE_FIELD_MONTH, "15", 2000, 0, "5", 5},
        {DATE_FIELD_MONTH, "12", 2000, 0, "12", 12},
        {DATE_FIELD_MONTH, "0", 2000, 0, "0", 0},
        {DATE_FIELD_MONTH, "51", 2000, 0, "1", 1},
        {DATE_FIELD_DAY, "29", 2001, 2, "9", 9},  // no 29 February 2001
        {DATE_FIELD_DAY, "29", 2000, 2, "29", 29},
        {DATE_FIELD_DAY, "30", 2000, 2, "0", 0},
        {DATE_FIELD_DAY, "31", 2000, 4, "1", 1},
        {DATE_FIELD_DAY, "30", 2000, 4, "30", 30},
        {DATE_FIELD_DAY, "31", 2000, 12, "31", 31},
        {DATE_FIELD_DAY, "19", 2000, 6, "19", 19},
        {DATE_FIELD_DAY, "45", 2000, 6, "5", 5},
    };
    for (const Typed& c : cases) {
        DateDigits dg;
        for (const char* k = c.keys; *k; ++k) date_field_digit(c.field, dg, *k, c.year, c.month);
        std::string holds(dg.d.data(), static_cast<size_t>(dg.count));
        EXPECT_EQ(holds, c.holds) << c.keys;
        EXPECT_EQ(accepted_field_value(c.field, dg), c.accepted) << c.keys;
    }
}

}  // namespace
}  // namespace kem
