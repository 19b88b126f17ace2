// The schedule search: what matches a search string and search times, the
// walk from date to date with term items on every date they cover, and on
// the headless grid the search from today forward and then backward, the
// results across dates, the notices and Esc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/system.h"
#include "schedule/schedule_state.h"
#include "schedule/search_walk.h"
#include "screen/program_state.h"
#include "support/flow.h"
#include "support/schedule_files.h"
#include "schedule_fixture.h"
#include "schedule_screen_fixture.h"

namespace kem {
namespace {

using namespace kem::test;

// Tests the search at three levels, from single entries up to the whole program. The matchers get
// one entry or record and a search state built by by_times or by_text, where kind 1 is SEARCH and
// kind 2 RANDOM SEARCH, and an end left at -1 stays unset. For the walk, judge_schedule_items must
// first fill the search state with a verdict on the items; next_match_date and matches_on then
// rely on those verdicts. The screen tests write schedule files, run the program with a key script
// and read the result off the grid.
ScheduleSearchState by_times(int kind, int h1, int m1, int h2 = -1, int m2 = -1) {
    ScheduleSearchState s;
    s.kind = kind;
    s.from = ClockTime{static_cast<int16_t>(h1), static_cast<int16_t>(m1)};
    if (h2 >= 0) s.to = ClockTime{static_cast<int16_t>(h2), static_cast<int16_t>(m2)};
    return s;
}

// Turns each '|' into LINE_BREAK, the way records hold it, so a search string can span two lines.
// The length is kept apart from the text, which therefore gets no end byte; the string must fit
// into s.text.
ScheduleSearchState by_text(int kind, const std::string& text) {
    ScheduleSearchState s;
    s.kind = kind;
    for (size_t i = 0; i < text.size(); ++i) s.text[i] = text[i] == '|' ? LINE_BREAK : static_cast<uint8_t>(text[i]);
    s.length = static_cast<int16_t>(text.size());
    return s;
}

// Kind 1 wants the same start, and the same end if the search has one. Kind 2 takes an item that
// touches the search times, limits included, so 07:00-09:00 meets a search from 09:00. The 01:00
// of 23:00-01:00 belongs to the next day: the item covers 23:30 but not 00:30.
TEST(ScheduleSearchMatch, TimesOfSearchAndRandomSearch) {
    struct Case {
        ScheduleSearchState search;
        TestItem item;
        bool matches;
    };
    const Date d{2024, 5, 15};
    const Case cases[] = {
        {by_times(1, 9, 0), timed(d, 9, 0, -1, -1, ""), true},
        {by_times(1, 9, 0), timed(d, 9, 0, 10, 0, ""), true},  // no search end: any end
        {by_times(1, 9, 0), timed(d, 8, 30, 9, 30, ""), false},
        {by_times(1, 9, 0, 10, 0), timed(d, 9, 0, 11, 0, ""), false},
        {by_times(1, 9, 0, 10, 0), timed(d, 9, 0, 10, 0, ""), true},
        {by_times(2, 9, 0, 10, 0), timed(d, 8, 30, 9, 30, ""), true},  // 09:00 inside the item
        {by_times(2, 9, 0, 10, 0), timed(d, 9, 30, -1, -1, ""), true},   // the item inside the search
        {by_times(2, 9, 0, 10, 0), timed(d, 7, 0, 9, 0, ""), true},     // ends as the search begins
        {by_times(2, 9, 0, 10, 0), timed(d, 10, 30, 11, 0, ""), false},
        {by_times(2, 9, 0), timed(d, 14, 0, -1, -1, ""), false},  // two missing ends are no match
        {by_times(2, 9, 0), timed(d, -1, -1, -1, -1, ""), false},
        {by_times(2, 0, 30), timed(d, 23, 0, 1, 0, ""), false},   // the end counts the next day
        {by_times(2, 23, 30), timed(d, 23, 0, 1, 0, ""), true},
        {by_times(1, 9, 0), term_item(d, d, ""), false},
    };
    for (const Case& c : cases) {
        // The matcher sees entry bytes, not the TestItem. In a term item the bytes of the start
        // time hold part of the end date, so it has to be told apart before times are compared.
        auto e = entry_bytes(c.item, 1);
        EXPECT_EQ(schedule_times_match(e.data(), c.search), c.matches)
            << c.search.kind << " " << c.search.from.hour << ":" << c.search.from.minute << " item "
            << c.item.start_hour << ":" << c.item.start_minute;
    }
}

// Kind 1 compares at the first character of the record, kind 2 at any place in it. DENT opens the
// text and is found by kind 1; NOON stands in the second line and needs kind 2.
TEST(ScheduleSearchMatch, TextFromTheStartOrAnywhere) {
    std::array<uint8_t, RECORD_SIZE> record{};
    const std::string text = "DENTIST|AT NOON";
    for (size_t i = 0; i < text.size(); ++i) record[i] = text[i] == '|' ? LINE_BREAK : static_cast<uint8_t>(text[i]);
    record[text.size()] = TEXT_END;
    EXPECT_TRUE(schedule_text_matches(record.data(), by_text(1, "DENT")));
    EXPECT_FALSE(schedule_text_matches(record.data(), by_text(1, "NOON")));
    EXPECT_TRUE(schedule_text_matches(record.data(), by_text(2, "NOON")));
    EXPECT_TRUE(schedule_text_matches(record.data(), by_text(2, "T|AT")));
    EXPECT_FALSE(schedule_text_matches(record.data(), by_text(2, "dent"))) << "the comparison keeps the case";
    EXPECT_FALSE(schedule_text_matches(record.data(), by_text(1, "DENTIST AT"))) << "a line break is no blank";
}

class ScheduleWalk : public SchedulePair {};

// The walk goes by dates, not by entries: TRIP is one entry but stops it on 1, 2 and 3 May. With
// false as the fourth argument the start date itself does not count, so d can serve as both start
// and result and the walk still moves on.
TEST_F(ScheduleWalk, TermItemsCountOnEveryDateTheyCover) {
    open_with({term_item({2024, 5, 1}, {2024, 5, 3}, "TRIP"), timed({2024, 5, 2}, 9, 0, -1, -1, "TRIPOD"),
               timed({2024, 5, 2}, 10, 0, -1, -1, "OTHER"), timed({2024, 6, 1}, 9, 0, -1, -1, "TRIP HOME")});
    ScheduleSearchState s = by_text(1, "TRIP");
    ASSERT_TRUE(judge_schedule_items(s));
    Date d;
    ASSERT_TRUE(next_match_date(s, {2024, 4, 1}, 1, true, d));
    EXPECT_EQ(d, (Date{2024, 5, 1}));
    ASSERT_TRUE(next_match_date(s, d, 1, false, d));
    EXPECT_EQ(d, (Date{2024, 5, 2}));
    EXPECT_EQ(matches_on(s, d), (std::vector<int>{0, 1})) << "the term item first";
    ASSERT_TRUE(next_match_date(s, d, 1, false, d));
    EXPECT_EQ(d, (Date{2024, 5, 3}));
    ASSERT_TRUE(next_match_date(s, d, 1, false, d));
    // From 3 May the walk passes the dates without a match and lands on TRIP HOME.
    EXPECT_EQ(d, (Date{2024, 6, 1}));
    EXPECT_FALSE(next_match_date(s, d, 1, false, d));
    // Backward from inside the term.
    ASSERT_TRUE(next_match_date(s, {2024, 5, 31}, -1, true, d));
    // Walking backward, the term is met at its last day, 3 May, not at the 1 May its entry is
    // sorted under.
    EXPECT_EQ(d, (Date{2024, 5, 3}));
    ASSERT_TRUE(next_match_date(s, {2024, 5, 2}, -1, false, d));
    EXPECT_EQ(d, (Date{2024, 5, 1}));
    EXPECT_FALSE(next_match_date(s, d, -1, false, d));
    // The ends of the range.
    EXPECT_FALSE(next_match_date(s, {2099, 12, 31}, 1, false, d));
    // There is no valid date beyond either end, so the walk has to report no match instead of
    // stepping outside.
    EXPECT_FALSE(next_match_date(s, {1901, 1, 1}, -1, false, d));
}

// The new item sorts first and pushes TRIP from position 0 to 1. Verdicts made before that would
// now point at the wrong items, so both calls find nothing until the items are judged again,
// although both texts match.
TEST_F(ScheduleWalk, VerdictsOfAnIndexThatChangedAreNotUsed) {
    open_with({timed({2024, 5, 2}, 9, 0, -1, -1, "TRIP")});
    ScheduleSearchState s = by_text(1, "TRIP");
    ASSERT_TRUE(judge_schedule_items(s));
    ASSERT_EQ(store(item({2024, 5, 1}, 8, 0, -1, -1, "TRIP TOO")), SCHEDULE_STORED);
    Date d;
    EXPECT_FALSE(next_match_date(s, {2024, 1, 1}, 1, true, d));
    EXPECT_TRUE(matches_on(s, {2024, 5, 2}).empty());
}

class ScheduleSearchScreen : public ScheduleScreen {};

// Today is 15 May. Going forward, SEARCH passes over ACCIDENT, which has DENT inside but not at
// its start, so it turns back and stops at the nearest earlier match, 2 May.
TEST_F(ScheduleSearchScreen, AMatchBeforeTodayIsFoundByTheWalkBackward) {
    items({timed({2024, 5, 1}, 9, 0, -1, -1, "DENTIST"), timed({2024, 5, 2}, 9, 0, -1, -1, "DENTAL BILL"),
           timed({2024, 5, 20}, 9, 0, -1, -1, "ACCIDENT")});
    run("'DENT' F8");
    EXPECT_EQ(date_line(), "2024 -  5 -  2 (THU)") << screen_dump();
    EXPECT_EQ(list_text(6), "DENTAL BILL");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_EQ(row_text(12, 21, 8), " SEARCH ");
    EXPECT_TRUE(is_reverse(12, 21));
    EXPECT_TRUE(is_reverse(9, 7 + 2 * 4)) << "the week strip of the found date";
    // Up walks on backward; RANDOM SEARCH finds the later item first.
    run("'DENT' F8 Up");
    EXPECT_EQ(date_line(), "2024 -  5 -  1 (WED)");
    EXPECT_EQ(list_text(6), "DENTIST");
    // RANDOM SEARCH accepts ACCIDENT, so the walk forward already succeeds on 20 May and the items
    // before today are not shown.
    run("'DENT' F7");
    EXPECT_EQ(date_line(), "2024 -  5 - 20 (MON)");
    EXPECT_EQ(list_text(6), "ACCIDENT");
    // SEARCH again, or Esc, leaves the results.
    for (const char* keys : {"'DENT' F8 F8", "'DENT' F8 Esc"}) {
        // Both ways out take away the SEARCH sign but keep the date that was found and its list.
        run(keys);
        EXPECT_EQ(row_text(12, 21, 8), "        ") << keys;
        EXPECT_EQ(date_line(), "2024 -  5 -  2 (THU)") << keys;
        EXPECT_EQ(list_text(6), "DENTAL BILL") << keys;
    }
}

// Down and Up step through matches and change the date when those of one date run out; PgDn and
// PgUp step from date to date. The code in column 45 tells which part of the term is shown: 24 on
// its first date, 179 between and 25 on its last.
TEST_F(ScheduleSearchScreen, ATermItemIsFoundOnEachOfItsDates) {
    today = {2024, 4, 20};
    items({term_item({2024, 5, 1}, {2024, 5, 3}, "TRIP"), timed({2024, 5, 2}, 9, 0, -1, -1, "TRIPOD"),
           timed({2024, 5, 2}, 10, 0, -1, -1, "OTHER")});
    run("'TRIP' F8");
    EXPECT_EQ(date_line(), "2024 -  5 -  1 (WED)");
    EXPECT_EQ(list_text(6), "TRIP");
    EXPECT_EQ(code_at(45, 6), 24);
    EXPECT_EQ(trimmed_row(42, 7, 33), "");
    run("'TRIP' F8 Down");
    EXPECT_EQ(date_line(), "2024 -  5 -  2 (THU)");
    EXPECT_EQ(list_text(6), "TRIP");
    EXPECT_EQ(code_at(45, 6), 179);
    EXPECT_EQ(list_text(7), "TRIPOD");
    EXPECT_EQ(trimmed_row(42, 8, 33), "") << "OTHER does not match";
    // The three steps are TRIP on 2 May, TRIPOD on the same date, then TRIP on 3 May.
    run("'TRIP' F8 Down Down Down");
    EXPECT_EQ(date_line(), "2024 -  5 -  3 (FRI)");
    EXPECT_EQ(code_at(45, 6), 25);
    run("'TRIP' F8 Down Down Down Down PgDn");
    EXPECT_EQ(date_line(), "2024 -  5 -  3 (FRI)") << "nothing after the last match";
    // Back: the last match of the date before comes first.
    run("'TRIP' F8 Down Down Down Up");
    EXPECT_EQ(date_line(), "2024 -  5 -  2 (THU)");
    EXPECT_EQ(list_text(6), "TRIPOD");
    EXPECT_EQ(schedule.run.current, 1);
    run("'TRIP' F8 Down Down Down Up Up Up");
    EXPECT_EQ(date_line(), "2024 -  5 -  1 (WED)");
    // PgUp shows 2 May from its first match, TRIP, where Up from 3 May came in at TRIPOD.
    run("'TRIP' F8 PgDn PgDn PgUp");
    EXPECT_EQ(date_line(), "2024 -  5 -  2 (THU)");
    EXPECT_EQ(list_text(6), "TRIP");
}

TEST_F(ScheduleSearchScreen, SearchByTheStartTime) {
    items({timed(WED, 8, 30, 9, 30, "HALF PAST EIGHT"), timed(WED, 9, 0, -1, -1, "NINE"),
           timed(WED, 9, 0, 10, 0, "NINE TO TEN"), timed(WED, 11, 0, -1, -1, "ELEVEN")});
    run("'9' F5 F8");
    EXPECT_EQ(row_text(12, 21, 8), " SEARCH ") << screen_dump();
    EXPECT_EQ(list_text(6), "NINE");
    EXPECT_EQ(list_text(7), "NINE TO TEN");
    // An item with an end time takes three rows, so NINE TO TEN fills rows 7 to 9. An empty row 10
    // shows that ELEVEN is not listed.
    EXPECT_EQ(trimmed_row(42, 10, 33), "");
    // 09:00-10:00 at random: the item that runs into it as well.
    run("'9' F5 F5 '10' F7");
    // HALF PAST EIGHT runs from 08:30 to 09:30 and so reaches into the search. It fills rows 6 to
    // 8, which puts NINE on row 9 and NINE TO TEN on rows 10 to 12.
    EXPECT_EQ(list_text(6), "HALF PAST EIGHT") << screen_dump();
    EXPECT_EQ(list_text(9), "NINE");
    EXPECT_EQ(list_text(10), "NINE TO TEN");
    EXPECT_EQ(trimmed_row(42, 13, 33), "");
}

TEST_F(ScheduleSearchScreen, TheNoticesOfASearchThatFindsNothing) {
    // No items have been written yet, and an empty schedule has a notice of its own. Once there is
    // an item that does not match, the wording changes.
    run("'X' F8");
    EXPECT_EQ(row_text(43, 10, 31), "DATA ITEM NOT FOUND NO RECORD !") << screen_dump();
    items({timed(WED, 9, 0, -1, -1, "NINE")});
    run("'X' F8");
    EXPECT_EQ(row_text(43, 10, 31), "    DATA ITEM NOT FOUND !!     ");
    // A character typed there begins a new search string; Left brings the
    // old one back.
    run("'X' F8 'Q'");
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(list_text(6), "Q");
    run("'X' F8 Left");
    EXPECT_EQ(list_text(6), "X");
    EXPECT_EQ(schedule.run.item.length, 1);
    run("'15' F5 F8 Left");
    EXPECT_EQ(row_text(43, 6, 5), "15:00") << "the times typed come back too";
    // A mode chosen at the notice is entered.
    run("'X' F8 F10 F1");
    EXPECT_EQ(prog.current_kind, KIND_TELEPHONE);
}

TEST_F(ScheduleSearchScreen, EscStopsTheSearch) {
    std::vector<TestItem> many;
    // 28 items to a month keep the days valid in every month and the list in date order; 200 of
    // them reach into August.
    for (int i = 0; i < 200; ++i) many.push_back(timed({2030, 1 + i / 28 % 12, 1 + i % 28}, 9, 0, -1, -1, "ITEM"));
    items(many);
    // Esc typed once "NOW SEARCHING !" is up: no result is shown, though
    // every item matches.
    static bool typed;
    // The flag is static so that the hook, a lambda without captures, can reach it. It is set back
    // here because a static keeps its value if the test runs again in the same process.
    typed = false;
    run_program(dir.path, {}, "Enter F10 F4 'ITEM' F8", [this] {
        use_fake_clock(today.year, today.month, today.day, 10, 0, 0);
        sys.pump_hook = [] {
            // The Esc goes out just once, and not before the search has put up its notice, so it
            // interrupts the search and not the typing of the search string.
            if (typed || row_text(51, 8, 15) != "NOW SEARCHING !") return;
            typed = true;
            push_bios_key(BiosKey{27, SCAN_ESC, 0});
        };
    });
    // Without this check the test could pass with no Esc sent at all.
    EXPECT_TRUE(typed);
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ") << screen_dump();
    EXPECT_EQ(trimmed_row(42, 6, 33), "");
    EXPECT_EQ(row_text(12, 21, 8), "        ");
    EXPECT_EQ(schedule.run.view, ScheduleView::LIST);
}

}  // namespace
}  // namespace kem
