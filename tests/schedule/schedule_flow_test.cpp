// The schedule screen on the headless grid with a fake clock: the week
// strip and its time chart, the date line and the item list, date moves,
// the hour shortcut, the alarm view, and the FUNCTION menu's deletions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "function_menu/file_change.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/system.h"
#include "schedule/schedule_items.h"
#include "schedule/schedule_state.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"
#include "support/schedule_files.h"
#include "schedule_screen_fixture.h"

namespace kem {
namespace {

using namespace kem::test;

constexpr uint8_t LINE = 196, TICK = 219, END = 215, OUTSIDE = 7;

TEST_F(ScheduleScreen, TheWeekOfTheFirstDayOfTheRangeBeginsIn1900) {
    today = {1901, 1, 1};
    run("");
    EXPECT_EQ(row_text(13, 2, 16), "*** SCHEDULE ***");
    EXPECT_EQ(row_text(8, 3, 12), "[ 1901 - 1 ]");
    EXPECT_EQ(row_text(5, row_of(0), 6), "SUN 30");
    EXPECT_EQ(row_text(5, row_of(1), 6), "MON 31");
    EXPECT_EQ(row_text(5, row_of(2), 6), "TUE  1");
    EXPECT_TRUE(is_reverse(10, row_of(2))) << "the current day";
    EXPECT_FALSE(is_reverse(10, row_of(1)));
    EXPECT_EQ(row_text(5, row_of(6), 6), "SAT  5");
    EXPECT_EQ(date_line(), "1901 -  1 -  1 (TUE)");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_TRUE(is_reverse(45, 4));

    // No date before 1901 becomes current.
    for (const char* keys : {"S-Up", "S-PgUp", "C-R", "S-Tab"}) {
        run(keys);
        EXPECT_EQ(date_line(), "1901 -  1 -  1 (TUE)") << keys;
    }
    // Nor one after 2099.
    today = {2099, 12, 31};
    for (const char* keys : {"S-Down", "S-PgDn", "C-D", "C-F"}) {
        run(keys);
        EXPECT_EQ(date_line(), "2099 - 12 - 31 (THU)") << keys;
    }
}

TEST_F(ScheduleScreen, ShiftPagesGoToTheSaturdayBeforeAndTheSundayAfter) {
    run("S-PgUp");
    EXPECT_EQ(date_line(), "2024 -  5 - 11 (SAT)");
    EXPECT_EQ(row_text(5, row_of(0), 6), "SUN  5");
    EXPECT_TRUE(is_reverse(10, row_of(6)));
    run("S-PgDn");
    EXPECT_EQ(date_line(), "2024 -  5 - 19 (SUN)");
    EXPECT_EQ(row_text(5, row_of(6), 6), "SAT 25");
    EXPECT_TRUE(is_reverse(10, row_of(0)));
    // Across months and years.
    today = {2024, 12, 31};
    run("S-PgDn");
    EXPECT_EQ(date_line(), "2025 -  1 -  5 (SUN)");
    EXPECT_EQ(row_text(8, 3, 12), "[ 2025 - 1 ]");
    run("C-R C-R");
    EXPECT_EQ(date_line(), "2024 - 12 - 21 (SAT)");
}

TEST_F(ScheduleScreen, DayMovesWithinTheWeekMoveTheReverseDayNumber) {
    run("S-Down S-Down");
    EXPECT_EQ(date_line(), "2024 -  5 - 17 (FRI)");
    EXPECT_TRUE(is_reverse(10, row_of(5)));
    EXPECT_FALSE(is_reverse(10, row_of(3)));
    EXPECT_FALSE(is_reverse(10, row_of(4)));
    // From Sunday one day back is the week before.
    today = {2024, 5, 12};
    run("S-Up");
    EXPECT_EQ(date_line(), "2024 -  5 - 11 (SAT)");
    EXPECT_EQ(row_text(5, row_of(0), 6), "SUN  5");
}

// The week of 15 May 2024: one item a day.
std::vector<TestItem> chart_week() {
    return {
        timed({2024, 5, 13}, 7, 0, 21, 0, "MON"),   // past both ends of the 8-20 frame
        timed({2024, 5, 14}, 6, 0, 7, 0, "TUE"),    // before the 8-20 frame
        timed({2024, 5, 15}, 9, 0, 9, 10, "WED"),   // shorter than the shortest bar
        timed({2024, 5, 16}, 22, 0, 2, 0, "THU"),   // past midnight
        timed({2024, 5, 17}, 0, 10, -1, -1, "FRI"), // no end
        timed({2024, 5, 18}, 9, 0, 12, 0, "SAT"),
        timed({2024, 5, 12}, -1, -1, -1, -1, "SUN"),
    };
}

bool reverse_blanks(int from, int to, int row) {
    for (int c = from; c <= to; ++c)
        if (!is_reverse(c, row) || code_at(c, row) != ' ') return false;
    return true;
}

bool track(int from, int to, int row) {
    for (int c = from; c <= to; ++c)
        if (code_at(c, row) != LINE || is_reverse(c, row)) return false;
    return true;
}

TEST_F(ScheduleScreen, ChartOfTheEightToTwentyFrame) {
    frame = 4;
    items(chart_week());
    run("");
    EXPECT_EQ(row_text(12, 4, 26), "8   10  12  14  16  18  20");
    EXPECT_EQ(code_at(13, 5), TICK);
    EXPECT_EQ(code_at(37, 5), END);
    // 07:00-21:00: the whole track, ending in 215.
    EXPECT_TRUE(reverse_blanks(13, 36, row_of(1))) << screen_dump();
    EXPECT_EQ(code_at(37, row_of(1)), END);
    EXPECT_EQ(code_at(12, row_of(1)), ' ');
    // 06:00-07:00 lies outside.
    EXPECT_EQ(code_at(12, row_of(2)), OUTSIDE);
    EXPECT_TRUE(track(13, 36, row_of(2)));
    // 09:00-09:10: one mark at its start column.
    EXPECT_EQ(code_at(15, row_of(3)), TICK);
    EXPECT_TRUE(track(13, 14, row_of(3)) && track(16, 36, row_of(3)));
    // 22:00-02:00 and 00:10 lie outside this frame.
    EXPECT_EQ(code_at(12, row_of(4)), OUTSIDE);
    EXPECT_EQ(code_at(12, row_of(5)), OUTSIDE);
    // 09:00-12:00.
    EXPECT_TRUE(reverse_blanks(15, 20, row_of(6)));
    EXPECT_TRUE(track(21, 36, row_of(6)));
    // No start time.
    EXPECT_EQ(code_at(12, row_of(0)), OUTSIDE);
}

TEST_F(ScheduleScreen, ChartOfTheWholeDayFrame) {
    frame = 1;
    items(chart_week());
    run("");
    EXPECT_EQ(row_text(12, 4, 26), "0   4   8   12  16  20  24");
    // 22:00-02:00 runs on to the end.
    EXPECT_TRUE(reverse_blanks(35, 36, row_of(4))) << screen_dump();
    EXPECT_EQ(code_at(37, row_of(4)), END);
    EXPECT_TRUE(track(13, 34, row_of(4)));
    // 00:10 without an end: one mark at column 13.
    EXPECT_EQ(code_at(13, row_of(5)), TICK);
    EXPECT_EQ(code_at(12, row_of(5)), ' ');
    // 09:00-12:00 over columns 22-24.
    EXPECT_TRUE(reverse_blanks(22, 24, row_of(6)));
    EXPECT_TRUE(track(13, 21, row_of(6)) && track(25, 36, row_of(6)));
    // 07:00-21:00 inside this frame.
    EXPECT_TRUE(reverse_blanks(20, 33, row_of(1)));
    // 09:00-09:10 is too short for a bar of an hour's columns.
    EXPECT_EQ(code_at(22, row_of(3)), TICK);
    // The other frames' rulers.
    for (int f : {2, 3}) {
        frame = f;
        run("");
        EXPECT_EQ(trimmed_row(12, 4, 26), f == 2 ? "6  8 10 12 14 16 18 20 22" : "8 10 12 14 16 18 20 22");
    }
}

TEST_F(ScheduleScreen, TermMarkersOfTheWeekAndOfTheList) {
    items({term_item({2024, 5, 13}, {2024, 5, 15}, "MON TO WED"), term_item({2024, 5, 18}, {2024, 5, 18}, "ONE DAY"),
           timed(WED, 9, 0, -1, -1, "NINE")});
    run("");
    EXPECT_EQ(code_at(11, row_of(0)), ' ');
    EXPECT_EQ(code_at(11, row_of(1)), 24);
    EXPECT_EQ(code_at(11, row_of(2)), 179);
    EXPECT_EQ(code_at(11, row_of(3)), 25);
    EXPECT_EQ(code_at(11, row_of(4)), ' ');
    EXPECT_EQ(code_at(11, row_of(6)), 18);
    // The list of Wednesday: the term item first, with its own marker.
    EXPECT_EQ(code_at(45, 6), 25);
    EXPECT_EQ(list_text(6), "MON TO WED");
    EXPECT_EQ(row_text(43, 7, 5), " 9:00");
    EXPECT_EQ(list_text(7), "NINE");
}

TEST_F(ScheduleScreen, ItemListShowsMarksTimesAlarmsAndLines) {
    TestItem timed_item = timed(WED, 9, 0, 10, 30, "LINE ONE|LINE TWO|LINE THREE|LINE FOUR");
    timed_item.mark = true;
    timed_item.alarm_hour = 8;
    timed_item.alarm_minute = 45;
    items({timed_item, timed(WED, -1, -1, -1, -1, "NOTE"), timed({2024, 5, 16}, 9, 0, -1, -1, "TOMORROW")},
          {1, 0, 2});
    run("");
    EXPECT_EQ(list_text(6), "NOTE");
    EXPECT_EQ(row_text(42, 6, 7), "       ");
    EXPECT_EQ(code_at(42, 7), 16) << "marked";
    EXPECT_EQ(row_text(43, 7, 5), " 9:00");
    EXPECT_EQ(code_at(48, 7), 220) << "has an alarm";
    EXPECT_EQ(list_text(7), "LINE ONE");
    EXPECT_EQ(code_at(45, 8), 221);
    EXPECT_EQ(list_text(8), "LINE TWO");
    EXPECT_EQ(row_text(43, 9, 5), "10:30");
    EXPECT_EQ(list_text(9), "LINE THREE");
    EXPECT_EQ(row_text(43, 10, 6), "      ");
    EXPECT_EQ(list_text(10), "LINE FOUR");
    EXPECT_EQ(trimmed_row(42, 11, 33), "") << "nothing of the next date";
    EXPECT_EQ(schedule.run.day_count, 2);

    // The alarm view: alarm times in place of the times.
    run("F2 F8");
    EXPECT_EQ(row_text(43, 5, 6), "ALARM ");
    EXPECT_EQ(row_text(43, 6, 5), "--:--");
    EXPECT_EQ(row_text(43, 7, 5), " 8:45");
    EXPECT_EQ(code_at(45, 8), ' ');
    EXPECT_EQ(row_text(43, 9, 5), "     ");
    run("F2 F8 F8");
    EXPECT_EQ(row_text(43, 5, 7), "       ");
    EXPECT_EQ(row_text(43, 7, 5), " 9:00");
    // A date move ends it.
    run("F2 F8 S-Down S-Up");
    EXPECT_EQ(row_text(43, 5, 6), "      ");

    // Scrolling within the date: the item on the top row is the current one.
    run("Down");
    EXPECT_EQ(list_text(6), "LINE ONE");
    EXPECT_EQ(list_text(9), "LINE FOUR");
    EXPECT_EQ(schedule.run.current, 1);
    run("Down Down Down Up");
    EXPECT_EQ(list_text(6), "LINE TWO");
    run("Down Down Down Down Down Down Down");
    EXPECT_EQ(list_text(6), "LINE FOUR") << "no further than the last line of the date";
    run("PgDn");
    EXPECT_EQ(list_text(6), "NOTE") << "the date's lines fit on one page";
}

TEST_F(ScheduleScreen, HourShortcut) {
    items({timed(WED, 9, 0, -1, -1, "NINE")});
    run("'9' F5");
    EXPECT_EQ(row_text(43, 6, 3), "09:");
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(trimmed_row(46, 6, 29), "") << "the list gave way";
    EXPECT_EQ(schedule.run.item.start.hour, 9);
    EXPECT_EQ(schedule.run.item.start.minute, -1) << "its minute comes next";
    // A start time typed: the menu offers only CODE.
    run("'9' F5 F6");
    EXPECT_EQ(trimmed_row(43, 17, 30), "9 CODE");
    EXPECT_EQ(trimmed_row(43, 8, 30), "");
    EXPECT_EQ(trimmed_row(43, 11, 30), "");
    // Esc gives it up.
    run("'9' F5 Esc");
    EXPECT_EQ(schedule.run.item.start.hour, -1);
    EXPECT_EQ(row_text(43, 6, 5), " 9:00");

    // 25 is no hour: F5 does nothing.
    run("'25' F5");
    EXPECT_EQ(row_text(43, 6, 5), "     ");
    EXPECT_EQ(row_text(49, 6, 3), "25 ");
    EXPECT_EQ(schedule.run.item.start.hour, -1);
    EXPECT_EQ(schedule.run.item.length, 2);
}

TEST_F(ScheduleScreen, TypedTextAndClearAndEsc) {
    items({timed(WED, 9, 0, -1, -1, "NINE")});
    run("'DENT'");
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(list_text(6), "DENT");
    EXPECT_EQ(row_text(43, 6, 5), "     ");
    run("'DENT' Esc");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_EQ(list_text(6), "NINE");
    run("F1");
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(trimmed_row(42, 6, 33), "");
    EXPECT_EQ(text_cursor.enabled, 1);
    // The IN state shows "DATA INPUT" over a date with items.
    run("F2");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT");
    EXPECT_EQ(list_text(6), "NINE");
    run("F2 F2");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
}

TEST_F(ScheduleScreen, CodeGoesInAtTheCursorOfTheTypedText) {
    run("'AC' Left F6 9 Enter");
    const uint8_t code = code_table_codes[0];
    EXPECT_EQ(row_text(49, 6, 3), std::string("A") + static_cast<char>(code) + "C") << screen_dump();
    EXPECT_EQ(schedule.run.item.length, 3);
    // Over the list it begins a search text.
    items({timed(WED, 9, 0, -1, -1, "NINE")});
    run("F6 9 Right Enter");
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(code_at(49, 6), code_table_codes[1]);
    EXPECT_EQ(row_text(43, 6, 5), "     ");
}

TEST_F(ScheduleScreen, WeekHighlightsComeFromTheCalendarPair) {
    // 30 April and 15 May 2024 highlighted.
    write_file_bytes(dir.file("KEMTOOL.CAL"),
                     Bytes{124, 4, 0, 0, 0, 0x04, 124, 5, 0, 0x02, 0, 0, 0xFF, 0, 0, 0, 0, 0});
    Bytes cal = read_file_bytes(dir.file("KEMTOOL.CAL"));
    run("");
    EXPECT_TRUE(is_reverse(5, row_of(3))) << "WED 15";
    EXPECT_FALSE(is_reverse(5, row_of(2)));
    EXPECT_TRUE(is_reverse(70, 5)) << "the date line's weekday";
    // 2 May: the pair is April and May.
    today = {2024, 5, 2};
    run("");
    EXPECT_TRUE(is_reverse(5, row_of(2))) << "TUE 30 April";
    EXPECT_FALSE(is_reverse(5, row_of(4)));
    EXPECT_FALSE(is_reverse(70, 5));
    run("S-Down S-Down F10 F1");
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.CAL")), cal) << "the schedule never writes the calendar";
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.CDM")));
}

TEST_F(ScheduleScreen, TheDateIsKeptWhenTheModeIsLeftAndEntered) {
    run("S-PgDn F10 F1 F10 F4");
    EXPECT_EQ(date_line(), "2024 -  5 - 19 (SUN)");
    EXPECT_EQ(prog.current_kind, KIND_SCHEDULE);
    EXPECT_TRUE(is_reverse(60, 1));
    EXPECT_EQ(files_in(dir.path), 0) << "an empty schedule leaves no files";
}

TEST_F(ScheduleScreen, IndividualDeleteRemovesTheCurrentItem) {
    std::vector<TestItem> list = {timed(WED, 8, 0, -1, -1, "EIGHT"), timed(WED, 9, 0, -1, -1, "NINE"),
                                  timed(WED, 10, 0, -1, -1, "TEN"), timed({2024, 5, 16}, 8, 0, -1, -1, "THURSDAY")};
    items(list);
    run("Down F2 F6 5 y");
    EXPECT_EQ(list_text(6), "TEN") << "the next item of the date is the current one";
    EXPECT_EQ(code_at(22, row_of(3)), LINE) << "the mark of 09:00 is gone";
    EXPECT_EQ(code_at(21, row_of(3)), TICK) << "those of 08:00 and 10:00 stay";
    EXPECT_EQ(code_at(23, row_of(3)), TICK);
    // The last record (THURSDAY) moved into the freed slot.
    EXPECT_EQ(used_index(read_file_bytes(dir.file("KEMTOOL.SMK"))),
              used_index(schedule_index_file({list[0], list[3], list[2]}, {0, 2, 1})));
    Bytes data = read_file_bytes(dir.file("KEMTOOL.SCH"));
    EXPECT_EQ(data, schedule_data_file({list[0], list[3], list[2]}));

    // Answered with no, nothing goes.
    items(list);
    run("F2 F6 5 n");
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SMK")), schedule_index_file(list, {0, 1, 2, 3}));
    EXPECT_EQ(list_text(6), "EIGHT");
}

TEST_F(ScheduleScreen, UnmarkedDeleteUpToADate) {
    TestItem kept = timed({2024, 5, 1}, 8, 0, -1, -1, "MARKED");
    kept.mark = true;
    std::vector<TestItem> list = {timed({2024, 4, 1}, 8, 0, -1, -1, "APRIL"), kept,
                                  term_item({2024, 5, 10}, {2024, 5, 20}, "TERM FROM 10"),
                                  timed(WED, 9, 0, -1, -1, "WEDNESDAY"), timed({2024, 5, 16}, 9, 0, -1, -1, "THURSDAY")};
    items(list);
    run("F2 F6 0 '2024' F5 '5' F5 '15' F5");
    EXPECT_EQ(row_text(45, 4, 25), "UNMARKED DATA ITEM DELETE");
    EXPECT_EQ(row_text(43, 6, 31), "FROM:      1901 - 1  - 1  (TUE)");
    EXPECT_EQ(row_text(45, 10, 29), "TO:      2024 - 5  - 15 (WED)");
    EXPECT_EQ(row_text(52, 13, 12), "YES[Y]/NO[N]");
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SMK")), schedule_index_file(list, {0, 1, 2, 3, 4}));

    run("F2 F6 0 '2024' F5 '5' F5 '15' F5 y");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    // The kept records close up: THURSDAY moves down into the first slot.
    std::vector<TestItem> left = {list[4], kept};
    EXPECT_EQ(used_index(read_file_bytes(dir.file("KEMTOOL.SMK"))), used_index(schedule_index_file(left, {1, 0})));
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SCH")), schedule_data_file(left));
    EXPECT_EQ(trimmed_row(42, 6, 33), "") << "Wednesday has no item left";
}

TEST_F(ScheduleScreen, UnmarkedDeleteLeftWithoutChange) {
    std::vector<TestItem> list = {timed(WED, 9, 0, -1, -1, "WEDNESDAY")};
    items(list);
    for (const char* keys : {"F2 F6 0 Esc", "F2 F6 0 '2099' F5 '12' F5 '31' F5 n", "F2 F6 0 '2099' F5 F3",
                             "F2 F6 0 '2099' F5 '12' F5 '31' F5 Esc"}) {
        run(keys);
        EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SMK")), schedule_index_file(list, {0})) << keys;
        EXPECT_EQ(list_text(6), "WEDNESDAY") << keys;
    }
    // A year before 1901 is asked again, CLEAR starts over.
    run("F2 F6 0 '1900' F5");
    EXPECT_EQ(row_text(48, 10, 5), " YEAR");
    EXPECT_EQ(row_text(54, 10, 4), "    ");
    run("F2 F6 0 '2000' F5 '2' F5 F1");
    EXPECT_EQ(row_text(48, 10, 5), " YEAR");
    EXPECT_EQ(trimmed_row(54, 10, 20), "");
}

// Runs the keys with the save that leaving the mode makes failing: a
// deletion is saved at once, so once it is done and the mode selection
// bar is up, the index is marked as still to be written and the next disk
// write fails.  With twice, the save of the mode started again fails too.
int armed = 0;
bool again = false;

FlowResult run_failing_after_delete(const std::string& dir, const std::string& keys, bool twice) {
    armed = 0;
    again = twice;
    return run_program(dir, {}, "Enter F10 F4 " + keys, [] {
        use_fake_clock(2024, 5, 15, 10, 0, 0);
        sys.pump_hook = [] {
            bool leaving = prog.key_bar_state == 1 && prog.current_kind == KIND_SCHEDULE;
            bool due = leaving && ((armed == 0 && kind_state.deleted_count > 0) || (armed == 1 && again && schedule.run.restarted));
            if (due) {
                ++armed;
                kind_state.records_written = true;
                kind_state.maybe_changed = true;
                fault_plan.write_error_at = fault_plan.write_calls + 1;
            }
        };
    });
}

TEST_F(ScheduleScreen, AFailedIndexWriteStartsTheModeAgainOnce) {
    const Date thu{2024, 5, 16};
    const std::vector<TestItem> list = {timed(thu, 8, 0, -1, -1, "EIGHT"), timed(thu, 9, 0, -1, -1, "NINE")};
    items(list);
    // Esc answers "WRITE ERROR !!".
    FlowResult r = run_failing_after_delete(dir.path, "S-Down F2 F6 5 y F10 F1 Esc", false);
    EXPECT_TRUE(r.script_ended);
    EXPECT_EQ(prog.current_kind, KIND_SCHEDULE) << screen_dump();
    EXPECT_EQ(row_text(13, 2, 16), "*** SCHEDULE ***");
    EXPECT_TRUE(is_reverse(60, 1)) << "its own tab";
    EXPECT_FALSE(is_reverse(42, 1));
    EXPECT_EQ(date_line(), "2024 -  5 - 16 (THU)") << "on the date the user stood on";
    EXPECT_EQ(list_text(6), "NINE");

    // Failing again, the index does not hold the user in the mode.
    items(list);
    run_failing_after_delete(dir.path, "S-Down F2 F6 5 y F10 F1 Esc F10 F1 Esc", true);
    EXPECT_EQ(armed, 2);
    EXPECT_GE(fault_plan.write_calls, fault_plan.write_error_at) << "the second write failed too";
    EXPECT_EQ(prog.current_kind, KIND_TELEPHONE) << screen_dump();
}

TEST_F(ScheduleScreen, DamagedFilesShowWhatIsSound) {
    // Entries with a month 13, day 40, hour 30, half a time, a term item
    // ending before it begins, and a record number past the data file.
    std::vector<TestItem> list = {timed(WED, 9, 0, -1, -1, "SOUND"), timed({2024, 13, 1}, 9, 0, -1, -1, "M13"),
                                  timed({2024, 5, 40}, 9, 0, -1, -1, "D40"), timed(WED, 30, 0, -1, -1, "H30"),
                                  timed(WED, 9, -1, 10, 0, "HALF"), term_item(WED, {2024, 5, 1}, "BACKWARDS")};
    items(list);
    Bytes index = read_file_bytes(dir.file("KEMTOOL.SMK"));
    index[0] = 7;  // one entry more than there are records
    auto extra = entry_bytes(timed(WED, 11, 0, -1, -1, ""), 40);
    std::copy(extra.begin(), extra.end(), index.begin() + 2 + 6 * 12);
    write_file_bytes(dir.file("KEMTOOL.SMK"), index);
    const Bytes cal = {124, 5, 0xFF, 0xFF, 0xFF, 0xFF, 124};
    write_file_bytes(dir.file("KEMTOOL.CAL"), cal);
    Bytes data = read_file_bytes(dir.file("KEMTOOL.SCH"));
    // Esc answers "READ ERROR !!", once for the pair and once for the calendar.
    run("Esc Esc S-Down S-Up Down Down PgDn PgUp F2 F8 F10 F1");
    EXPECT_EQ(prog.current_kind, KIND_TELEPHONE);
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SMK")), index) << "nothing is written until the user changes something";
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SCH")), data);
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.CAL")), cal);
    run("Esc Esc");
    bool sound_shown = false;
    for (int row = 6; row <= 19; ++row) sound_shown = sound_shown || list_text(row) == "SOUND";
    EXPECT_TRUE(sound_shown) << screen_dump();
}

TEST_F(ScheduleScreen, FileChangeOpensTheOtherSet) {
    items({timed(WED, 9, 0, -1, -1, "FIRST SET")});
    write_file_bytes(dir.file("OTHER.SCH"), schedule_data_file({timed(WED, 10, 0, -1, -1, "SECOND SET")}));
    write_file_bytes(dir.file("OTHER.SMK"), schedule_index_file({timed(WED, 10, 0, -1, -1, "SECOND SET")}, {0}));
    run("F6 0 'OTHER' Del Del Enter");
    EXPECT_EQ(list_text(6), "SECOND SET") << screen_dump();
    EXPECT_EQ(std::string(prog.file_names[FILE_SCH].data()), "OTHER.SCH");
    // A set without files starts empty.
    run("F6 0 'NEWSET' Del Enter");
    EXPECT_EQ(trimmed_row(42, 6, 33), "");
    EXPECT_EQ(std::string(prog.file_names[FILE_SCH].data()), "NEWSET.SCH");
    EXPECT_FALSE(file_exists(dir.file("NEWSET.SCH"))) << "an empty set leaves no files";
}

}  // namespace
}  // namespace kem
