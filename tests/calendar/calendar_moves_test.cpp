// The pure pieces of the calendar: where the pair and the cursor go for
// each key over the whole range of 1901-2099, and the days a weekday
// pattern highlights in every month.
#include <gtest/gtest.h>

#include "calendar/calendar_moves.h"
#include "calendar/month_ranges.h"
#include "schedule/calendar_data.h"
#include "support/flow.h"

namespace kem {
namespace {

int month_number(int y, int m) { return (y - FIRST_YEAR) * 12 + m - 1; }

// The pair never starts before January 1901 or after November 2099, and
// the cursor's day lies in the month that holds it.
void expect_sound(const CalendarPosition& p, const char* what) {
    ASSERT_GE(month_number(p.year, p.month), 0) << what;
    ASSERT_LE(month_number(p.year, p.month), month_number(2099, 11)) << what;
    ASSERT_TRUE(p.half == 0 || p.half == 1) << what;
    if (p.day) {
        ASSERT_LE(p.day, cursor_month_days(p)) << what;
    }
}

TEST(CalendarMoves, EveryStepFromEveryDayReachesTheNeighbouringDateOrStopsAtTheEnds) {
    struct Step { int days; const char* name; };
    const Step steps[] = {{-7, "up"}, {-1, "left"}, {1, "right"}, {7, "down"}};
    for (int y = FIRST_YEAR; y <= LAST_YEAR; ++y)
        for (int m = 1; m <= 12; ++m) {
            // Every day of the pair that shows this month first (December
            // 2099 is shown as the second month).
            const CalendarPosition shown = pair_showing(y, m, 1);
            for (int d = 1; d <= days_in_month(y, m); ++d) {
                CalendarPosition start = shown;
                start.day = d;
                ASSERT_EQ(cursor_date(start), (Date{y, m, d}));
                for (const Step& s : steps) {
                    CalendarPosition p = start;
                    Date want{y, m, d};
                    for (int i = 0; i < (s.days < 0 ? -s.days : s.days); ++i)
                        want = s.days < 0 ? prev_day(want) : next_day(want);
                    const bool moved = move_cursor(p, s.days);
                    if (!valid_date(want)) {
                        EXPECT_FALSE(moved) << s.name << " from " << y << "-" << m << "-" << d;
                        EXPECT_EQ(p, start);
                        continue;
                    }
                    ASSERT_TRUE(moved);
                    expect_sound(p, s.name);
                    ASSERT_EQ(cursor_date(p), want) << s.name << " from " << y << "-" << m << "-" << d;
                    // Within the pair the pair stays; out of it the pair
                    // moves two months (less at the ends of the range).
                    const int k = month_number(want.year, want.month) - month_number(start.year, start.month);
                    if (k == 0 || k == 1)
                        EXPECT_TRUE(p.year == start.year && p.month == start.month);
                    else
                        EXPECT_LE(std::abs(month_number(p.year, p.month) - month_number(start.year, start.month)), 2);
                }
            }
        }
}

TEST(CalendarMoves, TheRulesAtTheEndsOfTheRange) {
    // December 2099 is the second month of November/December.
    EXPECT_EQ(pair_showing(2099, 12, 31), (CalendarPosition{2099, 11, 1, 31}));
    EXPECT_EQ(pair_showing(2099, 11, 0), (CalendarPosition{2099, 11, 0, 0}));
    // Up from February 1901: January/February, day d + 24 of January.
    CalendarPosition p{1901, 2, 0, 5};
    ASSERT_TRUE(move_cursor(p, -7));
    EXPECT_EQ(p, (CalendarPosition{1901, 1, 0, 29}));
    // Down into a pair that would start in December 2099.
    p = CalendarPosition{2099, 10, 1, 28};
    ASSERT_TRUE(move_cursor(p, 7));
    EXPECT_EQ(p, (CalendarPosition{2099, 11, 1, 5}));
    // Without a cursor: up to the last day of the second month, down to
    // day 1 of the first.
    p = CalendarPosition{2024, 1, 0, 0};
    ASSERT_TRUE(move_cursor(p, -7));
    EXPECT_EQ(p, (CalendarPosition{2024, 1, 1, 29}));
    p = CalendarPosition{2024, 1, 0, 0};
    ASSERT_TRUE(move_cursor(p, 1));
    EXPECT_EQ(p, (CalendarPosition{2024, 1, 0, 1}));

    struct Page { CalendarPosition from; bool down; int year, month; };
    const Page pages[] = {
        {{2024, 5, 1, 3}, true, 2024, 7},  {{2024, 11, 0, 0}, true, 2025, 1}, {{2024, 12, 0, 0}, true, 2025, 2},
        {{2099, 10, 0, 0}, true, 2099, 11}, {{2099, 11, 0, 0}, true, 2099, 11}, {{2024, 1, 0, 0}, false, 2023, 11},
        {{2024, 2, 0, 0}, false, 2023, 12}, {{1901, 2, 0, 0}, false, 1901, 1}, {{1901, 1, 1, 9}, false, 1901, 1},
    };
    for (const Page& g : pages) {
        const CalendarPosition r = g.down ? page_down(g.from) : page_up(g.from);
        EXPECT_EQ(r, (CalendarPosition{g.year, g.month, 0, 0})) << g.from.year << "-" << g.from.month;
    }
}

TEST(CalendarMoves, TypedDigitsMakeTwoDigitDaysWhereTheMonthHasThem) {
    struct Case { CalendarPosition from; int digit; bool moves; CalendarPosition to; };
    const Case cases[] = {
        {{2024, 5, 0, 0}, 1, true, {2024, 5, 0, 1}},
        {{2024, 5, 0, 1}, 5, true, {2024, 5, 0, 15}},
        {{2024, 5, 0, 3}, 5, true, {2024, 5, 0, 5}},    // 35 is no day
        {{2024, 5, 0, 3}, 1, true, {2024, 5, 0, 31}},
        {{2024, 5, 1, 3}, 1, true, {2024, 5, 1, 1}},    // June has no 31st
        {{2024, 1, 1, 2}, 9, true, {2024, 1, 1, 29}},   // February 2024 has
        {{2023, 1, 1, 2}, 9, true, {2023, 1, 1, 9}},    // February 2023 has not
        {{2024, 5, 0, 0}, 0, false, {2024, 5, 0, 0}},
        {{2024, 5, 0, 5}, 0, false, {2024, 5, 0, 5}},   // 50 and 0 are no days
        {{2024, 5, 0, 1}, 0, true, {2024, 5, 0, 10}},
    };
    for (const Case& c : cases) {
        CalendarPosition p = c.from;
        EXPECT_EQ(type_day(p, c.digit), c.moves) << c.from.day << " then " << c.digit;
        EXPECT_EQ(p, c.to) << c.from.day << " then " << c.digit;
    }
}

TEST(MonthRanges, WeekdayPatternsHitExactlyThoseWeekdaysInEveryMonth) {
    // February 2000, a leap year whose 1st is a Tuesday.
    auto days_of = [](uint32_t bits) {
        std::vector<int> out;
        for (int d = 1; d <= 32; ++d)
            if (bits & (0x80000000u >> (d - 1))) out.push_back(d);
        return out;
    };
    EXPECT_EQ(days_of(weekday_day_bits(2000, 2, 1u << 0)), (std::vector<int>{6, 13, 20, 27}));
    EXPECT_EQ(days_of(weekday_day_bits(2000, 2, 1u << 2)), (std::vector<int>{1, 8, 15, 22, 29}));
    for (int y = FIRST_YEAR; y <= LAST_YEAR; ++y)
        for (int m = 1; m <= 12; ++m)
            for (WeekdaySet set : {WeekdaySet{1}, WeekdaySet{2}, WeekdaySet{0x40}, WeekdaySet{0x25}, WeekdaySet{0x7F}}) {
                uint32_t want = 0;
                for (int d = 1; d <= days_in_month(y, m); ++d)
                    if (set & (1u << weekday_of(Date{y, m, d}))) want |= 0x80000000u >> (d - 1);
                ASSERT_EQ(weekday_day_bits(y, m, set), want) << y << "-" << m << " set " << int(set);
            }
}

class MonthTable : public ::testing::Test {
protected:
    void SetUp() override { test::reset_for_test(); }
    // The months of the table in its order, as year*100+month, with their days.
    static std::vector<std::pair<int, std::vector<int>>> table() {
        std::vector<std::pair<int, std::vector<int>>> out;
        for (int i = 0; i < calendar_data.month_count; ++i) {
            const uint8_t* e = calendar_data.table.data() + i * MONTH_ENTRY_SIZE;
            std::vector<int> days;
            for (int d = 1; d <= 31; ++d)
                if (highlight_get(i, d)) days.push_back(d);
            out.emplace_back((1900 + e[0]) * 100 + e[1], days);
        }
        return out;
    }
    static void add(int y, int m, std::vector<int> days) {
        const int i = calendar_month_entry(y - 1900, m);
        ASSERT_GE(i, 0);
        for (int d : days) highlight_set(i, d, 1);
    }
};

TEST_F(MonthTable, ClearingUpToAMonthKeepsTheLaterOnesInTheirOrder) {
    add(1995, 4, {10});
    add(1995, 1, {1});
    add(1994, 12, {5});
    add(1995, 3, {3, 4});
    add(2000, 6, {1});
    clear_months_up_to(1995, 3);
    using T = std::vector<std::pair<int, std::vector<int>>>;
    EXPECT_EQ(table(), (T{{199504, {10}}, {199503, {}}, {200006, {1}}}));
    EXPECT_EQ(any_highlight(), 0);
    clear_months_up_to(2099, 12);
    EXPECT_EQ(table(), (T{}));
    EXPECT_EQ(any_highlight(), -1);
}

TEST_F(MonthTable, HighlightingWeekdaysGoesFromTheEarlierMonthAndKeepsWhatWasThere) {
    add(2000, 3, {2});
    ASSERT_EQ(highlight_weekdays(2000, 3, 1999, 12, 1u << 6), 0);  // Saturdays, TO before FROM
    using T = std::vector<std::pair<int, std::vector<int>>>;
    EXPECT_EQ(table(), (T{{200003, {2, 4, 11, 18, 25}},
                          {199912, {4, 11, 18, 25}},
                          {200001, {1, 8, 15, 22, 29}},
                          {200002, {5, 12, 19, 26}}}));
    clear_month_highlights(2000, 1);
    EXPECT_EQ(table()[2], (std::pair<int, std::vector<int>>{200001, {}}));
}

}  // namespace
}  // namespace kem
