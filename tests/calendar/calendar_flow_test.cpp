// The calendar as a user drives it: where it starts, how the cursor and the
// pair move, highlighting in the IN state, the FUNCTION menu's month range
// operations, the marks of both areas' schedules, and the files it leaves.
#include <gtest/gtest.h>

#include "app/mode_loop.h"
#include "calendar/calendar_state.h"
#include "calendar_fixture.h"
#include "platform/system.h"
#include "screen/keys.h"
#include "storage/record_files.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

using namespace kem::test;

constexpr int A = 5;   // the first month's block
constexpr int B = 13;  // the second month's block

// The calendar's F1 with a full date.
std::string go_to(int y, int m, int d) {
    return "F1 '" + std::to_string(y) + "' F5 '" + std::to_string(m) + "' F5 '" + std::to_string(d) + "' F5";
}

class CalendarFlow : public CalendarScreen {};

TEST_F(CalendarFlow, FromTheScheduleItShowsTheSchedulesDateWithTheCursor) {
    // 31 December 2099 cannot begin a pair: November/December with the
    // cursor in the second month.
    run("F10 F4 F5 '2099' F5 '12' F5 '31' F5 F10 F5");
    EXPECT_EQ(header(A), header_of(2099, 11)) << screen_dump();
    EXPECT_EQ(header(B), header_of(2099, 12));
    EXPECT_TRUE(cursor_on(B, 2099, 12, 31)) << screen_dump();
    // The week strip of the cursor's week, without a current day shown.
    const int w = weekday_of(Date{2099, 12, 31});
    EXPECT_EQ(strip_day(w), "31");
    EXPECT_FALSE(is_reverse(9, 7 + 2 * w));
    EXPECT_EQ(row_text(10, 3, 4), "2099");

    run("F10 F4 F10 F5");
    EXPECT_EQ(header(A), header_of(2024, 5));
    EXPECT_TRUE(cursor_on(A, 2024, 5, 15));

    // By way of another mode the schedule's date is not the calendar's.
    run("F10 F4 F5 '2099' F5 '12' F5 '31' F5 F10 F1 F10 F5");
    EXPECT_EQ(header(A), header_of(2024, 5));
    EXPECT_TRUE(no_cursor());
}

TEST_F(CalendarFlow, FromAnotherModeTodaysMonthWithoutACursor) {
    run("F10 F1 F10 F5");
    EXPECT_EQ(row_text(49, 4, 16), "*** CALENDAR ***");
    EXPECT_EQ(row_text(13, 2, 16), "*** SCHEDULE ***");
    EXPECT_EQ(header(A), header_of(2024, 5));
    EXPECT_EQ(header(B), header_of(2024, 6));
    EXPECT_EQ(row_text(43, A + 1, 27), "SUN MON TUE WED THU FRI SAT");
    EXPECT_EQ(day_text(A, 2024, 5, 1), " 1 ");
    EXPECT_EQ(day_text(B, 2024, 6, 30), "30 ");
    EXPECT_TRUE(no_cursor());
    // The week strip shows the week of day 1 of the first month.
    EXPECT_EQ(strip_day(weekday_of(Date{2024, 5, 1})), " 1");

    struct Case { const char* keys; int base, month, day; };
    for (const Case& c : {Case{"Down", A, 5, 1}, Case{"Right", A, 5, 1}, Case{"Up", B, 6, 30}, Case{"Left", B, 6, 30}}) {
        run(std::string("F10 F1 F10 F5 ") + c.keys);
        EXPECT_TRUE(cursor_on(c.base, 2024, c.month, c.day)) << c.keys << "\n" << screen_dump();
        EXPECT_EQ(strip_day(weekday_of(Date{2024, c.month, c.day})), c.month == 5 ? " 1" : "30") << c.keys;
    }
}

TEST_F(CalendarFlow, TypedDigitsPutTheCursorOnADayOfTheCursorMonth) {
    struct Case { const char* keys; int base, month, day; };
    const Case cases[] = {
        {"'1' '5'", A, 5, 15},
        {"'3' '5'", A, 5, 5},   // 35 is no day: 5
        {"'3' '1'", A, 5, 31},  // May has 31
        {"Up '3' '1'", B, 6, 1}, // June has not: the cursor stays in June
        {"'0' '7'", A, 5, 7},   // 0 moves nothing
    };
    for (const Case& c : cases) {
        run(std::string("F10 F5 ") + c.keys);
        EXPECT_TRUE(cursor_on(c.base, 2024, c.month, c.day)) << c.keys << "\n" << screen_dump();
    }
    run("F10 F5 '0'");
    EXPECT_TRUE(no_cursor());
}

TEST_F(CalendarFlow, TheCursorCarriesThePairAcrossMonthsAndStopsAtTheEndsOfTheRange) {
    struct Case {
        std::string keys;
        int first_year, first_month;  // the pair shown afterwards
        int base, year, month, day;   // the cursor (day 0: none)
    };
    const Case cases[] = {
        {"'3' '1' Right", 2024, 5, B, 2024, 6, 1},
        {"Up '1' Left", 2024, 5, A, 2024, 5, 31},
        {"'2' '9' Down", 2024, 5, B, 2024, 6, 5},
        {"Up '3' Up", 2024, 5, A, 2024, 5, 27},
        {"Up Right", 2024, 7, A, 2024, 7, 1},
        {"Down Left", 2024, 3, B, 2024, 4, 30},
        {"Down '3' '3' Up", 2024, 3, B, 2024, 4, 26},
        {"Up '2' '8' Down", 2024, 7, A, 2024, 7, 5},
        // 1901 and 2099: nothing moves past them.
        {go_to(1901, 1, 1) + " Left Up", 1901, 1, A, 1901, 1, 1},
        {go_to(1901, 2, 3) + " Up", 1901, 1, A, 1901, 1, 27},
        {go_to(1901, 2, 1) + " Left", 1901, 1, A, 1901, 1, 31},
        {go_to(2099, 12, 31) + " Right Down", 2099, 11, B, 2099, 12, 31},
        {go_to(2099, 10, 30) + " Down Down Down Down Down", 2099, 11, B, 2099, 12, 4},
        {go_to(2099, 10, 31) + " Right Right Right Right Right Right Right Right Right Right Right Right Right Right "
                               "Right Right Right Right Right Right Right Right Right Right Right Right Right Right "
                               "Right Right Right",
         2099, 11, B, 2099, 12, 1},
        // PgDn and PgUp go two months at a time, without a cursor.
        {"Down PgDn", 2024, 7, A, 0, 0, 0},
        {"PgUp PgUp PgUp", 2023, 11, A, 0, 0, 0},
        {go_to(2099, 8, 1) + " PgDn PgDn", 2099, 11, A, 0, 0, 0},
        {go_to(1901, 2, 1) + " PgUp", 1901, 1, A, 0, 0, 0},
        {go_to(1901, 1, 1) + " PgUp", 1901, 1, A, 0, 0, 0},
        // CALENDAR again takes the cursor away, and then moves on.
        {"Down F10 F5", 2024, 5, A, 0, 0, 0},
        {"Down F10 F5 F10 F5", 2024, 7, A, 0, 0, 0},
        // Esc does nothing.
        {"Down Esc", 2024, 5, A, 2024, 5, 1},
    };
    for (const Case& c : cases) {
        run("F10 F5 " + c.keys);
        EXPECT_EQ(header(A), header_of(c.first_year, c.first_month)) << c.keys << "\n" << screen_dump();
        if (c.day == 0)
            EXPECT_TRUE(no_cursor()) << c.keys;
        else
            EXPECT_TRUE(cursor_on(c.base, c.year, c.month, c.day)) << c.keys << "\n" << screen_dump();
    }
}

TEST_F(CalendarFlow, TheDateEntryOfF1ShowsTheMonthOrTheDay) {
    run("F10 F5 F1 '1999' F5 '7' F5 F10 F5");
    EXPECT_EQ(header(A), header_of(1999, 7)) << "CALENDAR after the month: year and month only";
    EXPECT_TRUE(no_cursor());
    EXPECT_EQ(strip_day(weekday_of(Date{1999, 7, 1})), " 1");
    run("F10 F5 " + go_to(1999, 7, 20));
    EXPECT_TRUE(cursor_on(A, 1999, 7, 20));
    EXPECT_EQ(strip_day(weekday_of(Date{1999, 7, 20})), "20");
    // Esc, and CALENDAR before a month, leave the months as they were.
    for (const char* keys : {"F10 F5 Down F1 '1999' F5 Esc", "F10 F5 Down F1 '1999' F5 F10 F5"}) {
        run(keys);
        EXPECT_EQ(header(A), header_of(2024, 5)) << keys;
        EXPECT_TRUE(cursor_on(A, 2024, 5, 1)) << keys;
    }
    // A mode picked during the entry ends the calendar.
    run("F10 F5 F1 '1999' F5 F10 F1");
    EXPECT_EQ(prog.current_kind, KIND_TELEPHONE);
}

TEST_F(CalendarFlow, HighlightsChangeInTheInStateAndAreOnDiskAtOnce) {
    // In the OUT state SET and Enter change nothing.
    run("F10 F5 Down F4 Enter");
    EXPECT_TRUE(highlighted_days(A, 2024, 5).empty());
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.CAL")));

    // 1 May and 5 June.
    run("F10 F5 F2 Down F4 Down Down Down Down Down Enter");
    EXPECT_EQ(highlighted_days(A, 2024, 5), std::vector<int>{1});
    EXPECT_EQ(highlighted_days(B, 2024, 6), std::vector<int>{5});
    EXPECT_TRUE(cursor_on(B, 2024, 6, 5)) << "the cursor stays on the day it highlighted";
    // The week strip's weekday of the day is reverse now.
    EXPECT_TRUE(is_reverse(5, 7 + 2 * weekday_of(Date{2024, 6, 5})));
    EXPECT_FALSE(is_reverse(5, 7 + 2 * weekday_of(Date{2024, 6, 4})));
    const Bytes two_months = calendar_file({{2024, 5, {1}}, {2024, 6, {5}}});
    ASSERT_EQ(two_months.size(), 18u);
    EXPECT_EQ(file("KEMTOOL.CAL"), two_months) << "saved before the next key, not only when the mode ends";

    // Leaving the mode gives back the rest of the calendar area.
    run("F10 F5 F10 F1");
    EXPECT_EQ(file("KEMTOOL.CAL"), two_months);
    EXPECT_EQ(file("KEMTOOL.CDM").size(), 14982u);

    // Shown again at the next start; 1 May turned off again.
    run("F10 F5 F2 Down F4 F10 F1");
    EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file({{2024, 6, {5}}}));
    EXPECT_EQ(file("KEMTOOL.CDM").size(), 14988u);
    run("F10 F5");
    EXPECT_TRUE(highlighted_days(A, 2024, 5).empty());
    EXPECT_EQ(highlighted_days(B, 2024, 6), std::vector<int>{5});

    // The last highlight gone, the calendar file goes and the reserve
    // takes the whole area.
    run("F10 F5 F2 Up '5' F4 F10 F1");
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.CAL")));
    EXPECT_EQ(file("KEMTOOL.CDM").size(), 15000u);
}

TEST_F(CalendarFlow, LeavingOnADayMakesItTheSchedulesDate) {
    run("F10 F5 " + go_to(2030, 3, 9) + " F10 F4");
    EXPECT_EQ(row_text(54, 5, 14), "2030 -  3 -  9") << screen_dump();
    // Left without a cursor, the schedule starts at today.
    run("F10 F5 " + go_to(2030, 3, 9) + " F10 F5 F10 F4");
    EXPECT_EQ(row_text(54, 5, 14), "2024 -  5 - 15");
}

// The weekday choice of MULTIPLE MONTH HIGHLIGHT SET from February 2000.
const std::string FEBRUARY_2000 = "F10 F5 " + go_to(2000, 2, 1) + " F2 F6 1 '2000' F5 '2' F5";

TEST_F(CalendarFlow, WeekdaysOfFebruary2000AreHighlightedByTheMonthRangeSet) {
    run(FEBRUARY_2000);
    EXPECT_EQ(row_text(43, 4, 28), "MULTIPLE MONTH HIGHLIGHT SET");
    EXPECT_TRUE(is_reverse(43, 4));
    for (int w = 0; w < 7; ++w) {
        EXPECT_EQ(row_text(48, 7 + 2 * w, 15), std::string(weekday_long_names[w]) + " [   ]") << w;
        EXPECT_EQ(is_reverse(48, 7 + 2 * w), w == 0) << "the choice starts on Sunday";
    }
    run(FEBRUARY_2000 + " Enter Down Down F7 Up Up Enter Down");
    EXPECT_EQ(row_text(58, 7, 5), "[   ]") << "chosen twice is not chosen";
    EXPECT_EQ(row_text(58, 11, 5), "[SET]");
    EXPECT_TRUE(is_reverse(48, 9)) << "the choice cursor on Monday";
    // SET with nothing chosen is not taken.
    run(FEBRUARY_2000 + " F4");
    EXPECT_EQ(row_text(48, 7, 9), "SUNDAY   ");

    run(FEBRUARY_2000 + " Enter F4");
    EXPECT_EQ(row_text(49, 4, 16), "*** CALENDAR ***");
    EXPECT_EQ(header(A), header_of(2000, 2));
    EXPECT_EQ(highlighted_days(A, 2000, 2), (std::vector<int>{6, 13, 20, 27}));
    EXPECT_TRUE(no_cursor());
    EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file({{2000, 2, {6, 13, 20, 27}}}));

    std::remove(dir.file("KEMTOOL.CAL").c_str());
    run(FEBRUARY_2000 + " Down Down Enter F4");
    EXPECT_EQ(highlighted_days(A, 2000, 2), (std::vector<int>{1, 8, 15, 22, 29}));
}

TEST_F(CalendarFlow, MonthRangeSetRunsFromTheEarlierMonthAndKeepsTheDaysThere) {
    months({{2000, 3, {2}}});
    // From March 2000 back to January: Saturdays.
    run("F10 F5 " + go_to(2000, 3, 10) + " F2 F6 1");
    EXPECT_EQ(row_text(41, 6, 20), "FROM:      2000 - 3 ") << "FROM is the cursor month";
    run("F10 F5 " + go_to(2000, 3, 10) + " F2 F6 1 '2000' F5 '1' F5 Down Down Down Down Down Down Down Enter F4");
    EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file({{2000, 3, {2, 4, 11, 18, 25}},
                                                  {2000, 1, {1, 8, 15, 22, 29}},
                                                  {2000, 2, {5, 12, 19, 26}}}))
        << "the month that had an entry keeps its place and its day";
    EXPECT_EQ(header(A), header_of(2000, 3)) << "the pair stays";
}

TEST_F(CalendarFlow, MonthRangeClearUpToMarch1995) {
    const std::vector<TestMonth> before = {
        {1995, 4, {10}}, {1995, 1, {1}}, {1994, 12, {5}}, {1995, 3, {3, 4}}, {2000, 6, {1}}};
    const std::string clear = "F10 F5 F2 F6 0 '1995' F5 '3' F5";
    months(before);
    run(clear);
    EXPECT_EQ(row_text(42, 4, 30), "MULTIPLE MONTH HIGHLIGHT CLEAR");
    EXPECT_EQ(row_text(41, 6, 19), "FROM:      1901 - 1");
    EXPECT_EQ(code_at(56, 8), 221);
    EXPECT_EQ(row_text(62, 8, 12), "YES[Y]/NO[N]");
    for (const char* answer : {" n", " Esc"}) {
        run(clear + answer);
        EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file(before)) << answer;
        EXPECT_EQ(row_text(49, 4, 16), "*** CALENDAR ***") << answer;
    }
    run(clear + " y");
    EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file({{1995, 4, {10}}, {2000, 6, {1}}}));
    EXPECT_EQ(header(A), header_of(2024, 5));
    EXPECT_TRUE(no_cursor());
    run("F10 F5 " + go_to(1995, 3, 1));
    EXPECT_TRUE(highlighted_days(A, 1995, 3).empty());
    EXPECT_EQ(highlighted_days(B, 1995, 4), std::vector<int>{10});
}

TEST_F(CalendarFlow, OneMonthClearTakesTheCursorMonthsHighlights) {
    months({{2024, 5, {1, 2}}, {2024, 6, {3}}});
    // The item is there only with a cursor on a month with highlights.
    run("F10 F5 F2 F6");
    EXPECT_EQ(row_text(42, 8, 32), "0 MULTIPLE MONTH HIGHLIGHT CLEAR");
    EXPECT_EQ(row_text(42, 9, 30), "1 MULTIPLE MONTH HIGHLIGHT SET");
    EXPECT_EQ(row_text(42, 11, 20), "3 DATA COMMUNICATION");
    EXPECT_EQ(row_text(42, 13, 27), std::string(27, ' ')) << screen_dump();
    run("F10 F5 F2 Down F6");
    EXPECT_EQ(row_text(42, 13, 27), "5 ONE-MONTH HIGHLIGHT CLEAR");
    run("F10 F5 F2 Down F6 5 n");
    EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file({{2024, 5, {1, 2}}, {2024, 6, {3}}}));
    EXPECT_TRUE(cursor_on(A, 2024, 5, 1)) << "the menu left, the months and the cursor are back";

    run("F10 F5 F2 Up F6 5 y");
    EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file({{2024, 5, {1, 2}}}));
    EXPECT_EQ(header(A), header_of(2024, 6)) << "the cleared month comes first";
    EXPECT_TRUE(no_cursor());

    // Without any highlight the clearing items are not offered.
    std::remove(dir.file("KEMTOOL.CAL").c_str());
    run("F10 F5 F2 Down F6");
    EXPECT_EQ(row_text(42, 8, 32), std::string(32, ' '));
    // In the OUT state: FILE CHANGE and DATA COMMUNICATION, no CODE.
    run("F10 F5 F6");
    EXPECT_EQ(row_text(43, 8, 13), "0 FILE CHANGE");
    EXPECT_EQ(row_text(43, 11, 20), "3 DATA COMMUNICATION");
    EXPECT_EQ(row_text(43, 17, 6), "      ");
}

TEST_F(CalendarFlow, MarksShowTheMorningTheAfternoonOrBothFromBothAreas) {
    items({timed({2024, 5, 1}, 9, 0, 10, 0, "A"), timed({2024, 5, 1}, 14, 0, -1, -1, "B"),
           timed({2024, 5, 2}, -1, -1, -1, -1, "UNTIMED"), timed({2024, 5, 3}, 9, 0, 12, 0, "MORNING"),
           timed({2024, 5, 4}, 13, 0, 1, 0, "AFTERNOON"), timed({2024, 5, 13}, 9, 0, -1, -1, "OPEN"),
           timed({2024, 6, 30}, 11, 0, 12, 1, "NOON")});
    secret_items({term_item({2024, 5, 10}, {2024, 5, 12}, "SECRET TERM"), timed({2024, 5, 13}, 15, 0, -1, -1, "LATE")});
    run("F10 F5");
    struct Case { int base, month, day; char mark; };
    for (const Case& c : {Case{A, 5, 1, ':'}, Case{A, 5, 2, ':'}, Case{A, 5, 3, char(222)}, Case{A, 5, 4, char(223)},
                          Case{A, 5, 5, ' '}, Case{A, 5, 9, ' '}, Case{A, 5, 10, ':'}, Case{A, 5, 11, ':'},
                          Case{A, 5, 12, ':'}, Case{A, 5, 13, ':'}, Case{B, 6, 30, ':'}})
        EXPECT_EQ(day_text(c.base, 2024, c.month, c.day)[2], c.mark) << c.month << "/" << c.day << "\n" << screen_dump();
    EXPECT_EQ(files_in(dir.path), 4) << "the schedules are read, not written";
}

TEST_F(CalendarFlow, ADiskWithoutTheCalendarAreaKeepsTheHighlightsAsTheyAre) {
    months({{2024, 5, {2}}});
    const Bytes before = file("KEMTOOL.CAL");
    // No room for the rest of the 15000 bytes.
    extra_setup = [] { fault_plan.disk_full_from = 1; };
    run("F10 F5");
    EXPECT_EQ(row_text(45, 10, 14), "CANNOT RESERVE") << screen_dump();
    EXPECT_EQ(row_text(45, 11, 24), "   HIGHLIGHTED DATE AREA");
    EXPECT_EQ(row_text(45, 12, 27), "       FOR CALENDAR DATA !!");
    // The IN state is refused, with the same notice; nothing changes.
    run("F10 F5 Esc F2");
    EXPECT_EQ(kind_state.space_short, 1);
    EXPECT_EQ(row_text(45, 10, 14), "CANNOT RESERVE");
    run("F10 F5 Esc F2 Esc Down F4");
    EXPECT_EQ(prog.in_flag, 0);
    EXPECT_EQ(highlighted_days(A, 2024, 5), std::vector<int>{2}) << screen_dump();
    EXPECT_TRUE(cursor_on(A, 2024, 5, 1));
    run("F10 F5 Esc F10 F1");
    EXPECT_EQ(file("KEMTOOL.CAL"), before);

    // Entered in the IN state, the calendar switches to OUT.
    run("F10 F1 F2 F10 F5 Esc");
    EXPECT_EQ(prog.in_flag, 0);
    EXPECT_EQ(row_text(5, 21, 5), "     ");
    EXPECT_EQ(row_text(49, 23, 7), "       ") << "no MARK: the OUT bar";
}

TEST_F(CalendarFlow, AHighlightTheDiskCannotTakeIsTakenBack) {
    months({{2024, 5, {2}}});
    const Bytes before = file("KEMTOOL.CAL");
    // The area is reserved, then the disk fills up.
    extra_setup = [] {
        sys.pump_hook = [] {
            if (calendar.run.screen_up && fault_plan.disk_full_from == 0) fault_plan.disk_full_from = fault_plan.write_calls + 1;
        };
    };
    run("F10 F5 F2 Down F4");
    EXPECT_EQ(row_text(45, 10, 14), "CANNOT RESERVE") << screen_dump();
    run("F10 F5 F2 Down F4 Esc");
    EXPECT_EQ(highlighted_days(A, 2024, 5), std::vector<int>{2}) << "the day shows as the disk holds it";
    EXPECT_EQ(prog.in_flag, 0);
    EXPECT_EQ(file("KEMTOOL.CAL"), before);
}

TEST_F(CalendarFlow, ADamagedCalendarFileShowsWhatIsSoundAndLosesOnlyTheRest) {
    // A month 13, May 2024 twice, days past the end of June, a year of
    // 2100, then an odd tail.
    Bytes bytes = {124, 13, 0xFF, 0, 0, 0,  124, 5, 0x40, 0, 0, 0,  124, 5, 0x80, 0, 0, 0,
                   124, 6,  0,    0, 0, 6,  200, 1, 0x80, 0, 0, 0,  0xFF, 0, 0, 0, 0, 0, 9, 9};
    write_file_bytes(dir.file("KEMTOOL.CAL"), bytes);
    run("F10 F5");
    EXPECT_EQ(row_text(45, 10, 27), "       READ ERROR !!       ") << screen_dump();
    run("F10 F5 Esc");
    EXPECT_EQ(highlighted_days(A, 2024, 5), std::vector<int>{2});
    EXPECT_EQ(highlighted_days(B, 2024, 6), std::vector<int>{30}) << "day 31 of June is dropped, 30 stays";
    EXPECT_EQ(file("KEMTOOL.CAL"), bytes) << "nothing is written while nothing changed";
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.CAL.damaged-20240515-1000"))) << "nor copied";
    run("F10 F5 Esc F2 Down F4");
    EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file({{2024, 5, {1, 2}}, {2024, 6, {30}}}));
    // The file as it was lies beside it, for the user to look into.
    EXPECT_EQ(file("KEMTOOL.CAL.damaged-20240515-1000"), bytes);
}

TEST_F(CalendarFlow, FileChangeSavesUnderTheOldNamesAndOpensTheNewSet) {
    months({{2024, 5, {2}}});
    run("F10 F5 F6 0 'NEWSET' Del Enter");
    EXPECT_TRUE(highlighted_days(A, 2024, 5).empty()) << "the new set has no highlights\n" << screen_dump();
    EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file({{2024, 5, {2}}}));
    EXPECT_EQ(file("KEMTOOL.CDM").size(), 14988u) << "the old set's area is given back";
    run("F10 F5 F6 0 'NEWSET' Del Enter F2 Down F4 F10 F1");
    EXPECT_EQ(file("NEWSET.CAL"), calendar_file({{2024, 5, {1}}}));
    EXPECT_EQ(file("NEWSET.CDM").size(), 14988u);
    EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file({{2024, 5, {2}}}));

    // A directory that does not exist: the old names stay.
    run("F10 F5 F6 0 '\\NOWHERE\\X' Enter Esc F2 Down F4");
    EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file({{2024, 5, {1, 2}}})) << screen_dump();
}

// The communication menu as a later subsystem will answer it.
int menu_answer = 0;
int transmit_runs = 0;

TEST_F(CalendarFlow, DataCommunicationHandsOverAndComesBackQuietly) {
    // The communication menu comes up over the months; Esc gives the
    // calendar back with nothing requested.
    run("F10 F5 F2 Down F6 3");
    EXPECT_EQ(row_text(46, 7, 18), "DATA COMMUNICATION") << screen_dump();
    run("F10 F5 F2 Down F6 3 Esc");
    EXPECT_NE(row_text(46, 7, 18), "DATA COMMUNICATION");
    EXPECT_EQ(header(A), header_of(2024, 5));
    EXPECT_EQ(prog.transmit_all_request, 0);
    EXPECT_EQ(prog.receive_request, 0);

    // Transmit-all from the calendar: the calendar comes back after the
    // run, and a disk that has filled up meanwhile is noted quietly.
    menu_answer = 1;
    transmit_runs = 0;
    extra_setup = [] {
        calendar_hooks.communication_menu = [](int kind) { return kind == KIND_CALENDAR ? menu_answer : 0; };
        mode_loop_state.transmit_all_run = [] {
            ++transmit_runs;
            menu_answer = 0;
            fault_plan.disk_full_from = fault_plan.write_calls + 1;
        };
    };
    run("F10 F5 F2 Down F6 3");
    EXPECT_EQ(transmit_runs, 1);
    EXPECT_EQ(prog.current_kind, KIND_CALENDAR);
    EXPECT_EQ(kind_state.space_short, 1);
    EXPECT_NE(row_text(45, 10, 14), "CANNOT RESERVE") << "no notice\n" << screen_dump();
    EXPECT_EQ(header(A), header_of(2024, 5));
    EXPECT_EQ(prog.in_flag, 0) << "nothing can be highlighted";
}

}  // namespace
}  // namespace kem
