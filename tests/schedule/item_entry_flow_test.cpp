// Item entry in the IN state of the schedule on the headless grid: the
// time fields and their digits, the text, the alarm line, MARK, SET with
// its refusals, CLEAR, IN/OUT, DATA ITEM EDIT, the copy and the date
// change, and the date entry of DATE/TIME.  What SET stores is compared
// with files built from the formats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include "function_menu/file_change.h"
#include "platform/dos_files.h"
#include "schedule/date_fields.h"
#include "platform/system.h"
#include "schedule/item_entry.h"
#include "schedule/schedule_driver.h"
#include "schedule/schedule_state.h"
#include "schedule/time_fields.h"
#include "screen/editor.h"
#include "screen/screen.h"
#include "storage/record_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"
#include "support/schedule_files.h"
#include "schedule_screen_fixture.h"

namespace kem {
namespace {

using namespace kem::test;

constexpr uint8_t MARK = 16, ALARM = 220, CONNECT = 221;

TEST(TimeDigits, DigitsRestartTheFieldInsteadOfBeingRefused) {
    struct Case {
        bool hour;
        const char* keys;
        const char* shows;
        int value;
    };
    const Case cases[] = {
        {true, "2", "2", 2},      {true, "25", "05", 5},    {true, "19", "19", 19},  {true, "195", "05", 5},
        {true, "123", "23", 23},  {true, "00", "00", 0},    {false, "7", "07", 7},   {false, "78", "08", 8},
        {false, "59", "59", 59},  {false, "596", "06", 6},  {false, "60", "00", 0},
    };
    for (const Case& c : cases) {
        TimeDigits t;
        for (const char* k = c.keys; *k; ++k) time_field_digit(c.hour, t, *k);
        EXPECT_EQ(std::string(t.d.data(), static_cast<size_t>(t.count)), c.shows) << c.keys;
        EXPECT_EQ(t.value(), c.value) << c.keys;
    }
}

class ItemEntry : public ScheduleScreen {
protected:
    // The files the program left, against those the items make.
    void expect_files(const std::vector<TestItem>& list, const std::vector<int>& order) {
        EXPECT_EQ(used_index(read_file_bytes(dir.file("KEMTOOL.SMK"))), used_index(schedule_index_file(list, order)))
            << screen_dump();
        EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SCH")), schedule_data_file(list));
    }
    static TestItem with_alarm(TestItem t, int h, int m) {
        t.alarm_hour = h;
        t.alarm_minute = m;
        return t;
    }
};

TEST_F(ItemEntry, TimeDigitsOnTheScreen) {
    run("F2 F1 Left '25'");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT");
    EXPECT_EQ(row_text(43, 6, 2), "05");
    run("F2 F1 Left '19' F5 '78'");
    EXPECT_EQ(row_text(43, 6, 5), "19:08");
    EXPECT_EQ(code_at(45, 7), ' ') << "the connector comes with the end hour";
    // DATE/TIME from the start minute goes on to the end hour.
    no_files();
    run("F2 F1 Left '19' F5 '78' F5 '2' F5 '5' Enter 'LATE' F4");
    expect_files({timed(WED, 19, 8, 2, 5, "LATE")}, {0});
}

TEST_F(ItemEntry, AnHourLeftWithEnterIsStoredOnTheFullHour) {
    run("F2 F1 Left '9' Enter");
    EXPECT_EQ(row_text(43, 6, 5), "09:00") << screen_dump();
    EXPECT_EQ(code_at(45, 7), CONNECT);
    // Typed as text, the hour is taken by DATE/TIME.
    run("F2 '9' F5 Enter 'NINE' F4");
    expect_files({timed(WED, 9, 0, -1, -1, "NINE")}, {0});
    EXPECT_EQ(row_text(43, 6, 5), " 9:00") << "the list shows the stored item";
    EXPECT_EQ(list_text(6), "NINE");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT") << "still in the IN state";
    EXPECT_EQ(prog.in_flag, 1);
}

TEST_F(ItemEntry, DelInTheStartHourClearsTheEndAndTheAlarm) {
    run("F2 F1 Left '10' F5 '30' F5 '11' Enter 'X' F8");
    EXPECT_EQ(code_at(48, 6), ALARM);
    EXPECT_EQ(row_text(52, 7, 11), "ALARM 10:30");
    // Back to the start hour: Left over the text, then from the minute.
    run("F2 F1 Left '10' F5 '30' F5 '11' Enter 'X' F8 Left Left Left Del");
    EXPECT_EQ(row_text(42, 6, 8), "       X") << screen_dump();
    EXPECT_EQ(row_text(43, 8, 5), "     ");
    EXPECT_EQ(code_at(45, 7), ' ');
    EXPECT_EQ(row_text(49, 7, 26), std::string(26, ' ')) << "the alarm line is gone";
    no_files();
    run("F2 F1 Left '10' F5 '30' F5 '11' Enter 'X' F8 Left Left Left Del '8' Enter F4");
    expect_files({timed(WED, 8, 0, -1, -1, "X")}, {0});
    // Del in the end hour leaves the start.
    no_files();
    run("F2 F1 Left '10' F5 '30' F5 '11' Enter 'Y' Left Left Left Down Del Enter F4");
    expect_files({timed(WED, 10, 30, -1, -1, "Y")}, {0});
}

TEST_F(ItemEntry, TheAlarmLineFollowsTheTextAndIsChangedWithNext) {
    run("F2 F1 Left '10' F5 '30' Enter 'PLANNING' F8");
    EXPECT_EQ(row_text(52, 7, 6), "ALARM ");
    EXPECT_EQ(row_text(58, 7, 2), "10");
    EXPECT_EQ(code_at(60, 7), ':');
    EXPECT_EQ(row_text(61, 7, 2), "30");
    // A second line pushes it down; Backspace over the break brings it back.
    run("F2 F1 Left '10' F5 '30' Enter 'PLANNING' F8 Enter 'ROOM 4'");
    EXPECT_EQ(list_text(7), "ROOM 4") << screen_dump();
    EXPECT_EQ(row_text(52, 8, 11), "ALARM 10:30");
    run("F2 F1 Left '10' F5 '30' Enter 'PLANNING' F8 Enter BS");
    EXPECT_EQ(row_text(52, 7, 11), "ALARM 10:30") << screen_dump();
    EXPECT_EQ(trimmed_row(49, 8, 26), "");
    // NEXT: the alarm hour, Right: its minute.
    run("F2 F1 Left '10' F5 '30' Enter 'PLANNING' F8 F3 '9' Right '45' F4");
    expect_files({with_alarm(timed(WED, 10, 30, -1, -1, "PLANNING"), 9, 45)}, {0});
    EXPECT_EQ(code_at(48, 6), ALARM) << "the list shows the alarm";
    // Switched off again, nothing of it is stored.
    no_files();
    run("F2 F1 Left '10' F5 '30' Enter 'PLAIN' F8 F8 F4");
    expect_files({timed(WED, 10, 30, -1, -1, "PLAIN")}, {0});
    // Without a start time there is nothing to set an alarm for.
    run("F2 'NO TIME' F8");
    EXPECT_EQ(code_at(48, 6), ' ');
    EXPECT_EQ(trimmed_row(49, 7, 26), "");
}

TEST_F(ItemEntry, MarkClearEscAndInOut) {
    run("F2 'TODO' F7");
    EXPECT_EQ(code_at(42, 6), MARK);
    run("F2 'TODO' F7 F4");
    TestItem marked = timed(WED, -1, -1, -1, -1, "TODO");
    marked.mark = true;
    expect_files({marked}, {0});
    EXPECT_EQ(code_at(42, 6), MARK) << "the list shows the mark";
    // The hour typed as text keeps the mark in view.
    run("F2 'X' BS F7 '9' F5");
    EXPECT_EQ(code_at(42, 6), MARK);
    EXPECT_EQ(row_text(43, 6, 3), "09:");

    // CLEAR starts a new item; Esc gives the entry up.
    no_files();
    run("F2 'ABC' F1");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT");
    EXPECT_EQ(trimmed_row(42, 6, 33), "");
    EXPECT_EQ(text_cursor.col, 49);
    EXPECT_EQ(text_cursor.row, 6);
    run("F2 'ABC' F1 'DEF' Esc");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_EQ(trimmed_row(42, 6, 33), "");
    EXPECT_EQ(files_in(dir.path), 0) << "nothing was stored";

    // IN/OUT keeps what was typed as the search string.
    run("F2 'ABC' F2");
    EXPECT_EQ(prog.in_flag, 0);
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(list_text(6), "ABC");
    // Nothing typed: the list of the date.
    items({timed(WED, 9, 0, -1, -1, "NINE")});
    run("F2 F1 F2");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_EQ(list_text(6), "NINE");
}

TEST_F(ItemEntry, DataItemEditChangesTheItemInItsSlot) {
    TestItem old = with_alarm(timed(WED, 9, 0, 10, 0, "OLD TEXT"), 8, 45);
    old.mark = true;
    const TestItem other = timed({2024, 5, 16}, 8, 0, -1, -1, "THURSDAY");
    items({old, other});
    run("F2 F6 4");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT");
    EXPECT_EQ(row_text(42, 6, 7), std::string(1, static_cast<char>(MARK)) + "09:00" + static_cast<char>(ALARM));
    EXPECT_EQ(code_at(45, 7), CONNECT);
    EXPECT_EQ(row_text(43, 8, 5), "10:00");
    EXPECT_EQ(list_text(6), "OLD TEXT");
    EXPECT_EQ(row_text(52, 7, 11), "ALARM  8:45");
    // Typing replaces from the start of the text; the times are changed too.
    run("F2 F6 4 'NEW' Left Left Left Left Left Down Del '11' Enter F4");
    TestItem changed = with_alarm(timed(WED, 9, 0, 11, 0, "NEW TEXT"), 8, 45);
    changed.mark = true;
    expect_files({changed, other}, {0, 1});
    // Esc leaves the item as it was.
    items({old, other});
    run("F2 F6 4 'NEW' Esc");
    expect_files({old, other}, {0, 1});
    EXPECT_EQ(list_text(6), "OLD TEXT");
}

TEST_F(ItemEntry, CopyAndDateChangeOfANormalItem) {
    const TestItem weekly = with_alarm(timed(WED, 9, 0, -1, -1, "WEEKLY"), 8, 30);
    items({weekly});
    run("F2 F6 6");
    EXPECT_EQ(row_text(45, 4, 21), "SINGLE DATA ITEM COPY");
    EXPECT_EQ(row_text(43, 6, 5), " YEAR");
    run("F2 F6 6 '2024' F5 '5' F5 '22' F5");
    EXPECT_EQ(date_line(), "2024 -  5 - 22 (WED)");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT");
    EXPECT_EQ(row_text(43, 6, 6), "09:00" + std::string(1, static_cast<char>(ALARM)));
    EXPECT_EQ(list_text(6), "WEEKLY");
    EXPECT_TRUE(is_reverse(10, row_of(3))) << "the week of the new date";
    run("F2 F6 6 '2024' F5 '5' F5 '22' F5 F4");
    TestItem copy = weekly;
    copy.date = {2024, 5, 22};
    expect_files({weekly, copy}, {0, 1});

    // No 29 February in 2001: the 9 starts the day again.
    items({weekly});
    run("F2 F6 6 '2001' F5 '2' F5 '29'");
    EXPECT_EQ(row_text(49, 6, 2), "9 ");
    run("F2 F6 6 '2001' F5 '2' F5 '29' F5");
    EXPECT_EQ(date_line(), "2001 -  2 -  9 (FRI)");
    run("F2 F6 6 '2000' F5 '2' F5 '29' F5");
    EXPECT_EQ(date_line(), "2000 -  2 - 29 (TUE)");

    // The date change moves the item, its record stays.
    run("F2 F6 8 '2024' F5 '6' F5 '1' F5 F4");
    TestItem moved = weekly;
    moved.date = {2024, 6, 1};
    expect_files({moved}, {0});
    EXPECT_EQ(date_line(), "2024 -  6 -  1 (SAT)");
    EXPECT_EQ(list_text(6), "WEEKLY");
    // Esc in the date: back to the old date, nothing changed.
    items({weekly});
    run("F2 F6 8 '2024' F5 Esc");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_EQ(date_line(), "2024 -  5 - 15 (WED)");
    EXPECT_EQ(list_text(6), "WEEKLY");
    expect_files({weekly}, {0});
}

TEST_F(ItemEntry, TheDateEntryOfDateTime) {
    run("F5");
    EXPECT_EQ(row_text(45, 4, 24), "SCHEDULE ITEM DATE ENTRY");
    EXPECT_EQ(row_text(43, 6, 5), " YEAR");
    run("F5 '95' F5");
    EXPECT_EQ(row_text(54, 5, 4), "1995");
    EXPECT_EQ(row_text(43, 6, 5), "MONTH");
    run("F5 '95' F5 '3' F5 '1' F5");
    EXPECT_EQ(date_line(), "1995 -  3 -  1 (WED)");
    EXPECT_EQ(row_text(8, 3, 12), "[ 1995 - 3 ]");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    // Year 0 is asked again.
    run("F5 '0' F5");
    EXPECT_EQ(row_text(43, 6, 5), " YEAR");
    EXPECT_EQ(row_text(49, 6, 4), "    ");
    EXPECT_EQ(row_text(54, 5, 4), "    ");
    // CLEAR starts at the year; Esc keeps the old date.
    run("F5 '2000' F5 '7' F5 F1");
    EXPECT_EQ(row_text(43, 6, 5), " YEAR");
    EXPECT_EQ(trimmed_row(54, 5, 15), "");
    run("F5 '2000' F5 Esc");
    EXPECT_EQ(date_line(), "2024 -  5 - 15 (WED)");
    // Shift+F1 gives the typed text up for the date entry.
    run("'TEXT' S-F1");
    EXPECT_EQ(row_text(45, 4, 24), "SCHEDULE ITEM DATE ENTRY");
}

TEST_F(ItemEntry, NoKeyInTheAlarmFieldsChangesTheStartTime) {
    struct Case {
        const char* keys;  // in the alarm fields, after NEXT
        int hour, minute;  // the alarm stored
    };
    const Case cases[] = {
        {"'13' F5 '45'", 13, 45},     // DATE/TIME goes on to the minute, as in the start time
        {"'13' F5 F5 '45'", 13, 45},  // and from the minute nowhere
        {"F5 '45'", 10, 45},          // the hour the alarm started with
        {"'9' Right '15'", 9, 15},
        {"'9' Right '15' Left '8'", 8, 15},
        {"'9' Enter", 9, 30},         // back to the text
    };
    for (const Case& c : cases) {
        no_files();
        run(std::string("F2 F1 Left '10' F5 '30' Enter 'PLANNING' F8 F3 ") + c.keys + " F4");
        expect_files({with_alarm(timed(WED, 10, 30, -1, -1, "PLANNING"), c.hour, c.minute)}, {0});
    }
}

// A text of 14 lines: 13 typed with Enter after each, and the last.
std::string fourteen_lines() {
    std::string keys;
    for (int i = 1; i <= 13; ++i) keys += "'LINE " + std::to_string(i) + "' Enter ";
    return keys + "'LAST'";
}

TEST_F(ItemEntry, TheAlarmOfATextThatFillsTheListIsReachedAndChanged) {
    const std::string typed = "F2 F1 Left '10' F5 '30' Enter " + fourteen_lines() + " F8";
    run(typed + " F3");
    // The text moves up a row for the alarm line.
    EXPECT_EQ(row_text(52, 19, 11), "ALARM 10:30") << screen_dump();
    EXPECT_EQ(list_text(18), "LAST");
    EXPECT_EQ(list_text(6), "LINE 2\xF0");
    // Back in the text, it stands where it stood.
    run(typed + " F3 Left");
    EXPECT_EQ(list_text(19), "LAST") << screen_dump();
    EXPECT_EQ(list_text(6), "LINE 1\xF0");
    // The digits go to the alarm, never into the text.
    run(typed + " F3 '7' Right '5' F4");
    std::string text;
    // The line ends in the disk code.
    for (int i = 1; i <= 13; ++i) text += "LINE " + std::to_string(i) + "\x8F";
    text += "LAST";
    expect_files({with_alarm(timed(WED, 10, 30, -1, -1, text), 7, 5)}, {0});
    // DATA ITEM EDIT reaches it the same way.
    run("F2 F6 4 F3 '8' F4");
    expect_files({with_alarm(timed(WED, 10, 30, -1, -1, text), 8, 5)}, {0});
}

TEST_F(ItemEntry, EachDatePromptStartsWithEmptyCells) {
    items({timed(WED, 9, 0, -1, -1, "WEEKLY")});
    // The schedule's DATE/TIME, the targets of a copy and a date change,
    // and the calendar's CLEAR ask through the same prompt.
    for (const char* prompt : {"F5", "F2 F6 6", "F2 F6 8", "F10 F5 F1"}) {
        const std::string p = prompt;
        run(p + " '1999' F5");
        EXPECT_EQ(row_text(43, 6, 10), "MONTH     ") << prompt << "\n" << screen_dump();
        EXPECT_EQ(row_text(54, 5, 4), "1999") << prompt;
        run(p + " '1999' F5 '12' F5");
        EXPECT_EQ(row_text(43, 6, 10), " DATE     ") << prompt;
        run(p + " '1999' F5 '12' F5 '2'");
        EXPECT_EQ(row_text(43, 6, 10), " DATE 2   ") << prompt;
    }
}

TEST_F(ItemEntry, TheAlarmRefusalKeepsTheEntryOpen) {
    const TestItem first = with_alarm(timed(WED, 9, 0, -1, -1, "FIRST"), 8, 30);
    items({first});
    run("F2 F1 Left '10' Enter 'SECOND' F8 F3 '8' Right '30' F4");
    EXPECT_EQ(row_text(46, 10, 17), "THAT TIME ALREADY") << screen_dump();
    // A character typed at the box begins a new text; the times stay.
    run("F2 F1 Left '10' Enter 'SECOND' F8 F3 '8' Right '30' F4 'T'");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT");
    EXPECT_EQ(row_text(43, 6, 5), "10:00");
    EXPECT_EQ(list_text(6), "T");
    expect_files({first}, {0});
    // Left brings the item back as it was; another alarm time then stores.
    run("F2 F1 Left '10' Enter 'SECOND' F8 F3 '8' Right '30' F4 Left F3 '8' Right '35' F4");
    expect_files({first, with_alarm(timed(WED, 10, 0, -1, -1, "SECOND"), 8, 35)}, {0, 1});
}

TEST_F(ItemEntry, AFullScheduleKeepsTheEntryOpen) {
    std::vector<TestItem> full;
    std::vector<int> order;
    for (int i = 0; i < MAX_SCHEDULE_ENTRIES; ++i) {
        full.push_back(timed({2024, 1 + i / 250, 1 + i % 25}, i % 24, 0, -1, -1, "ITEM " + std::to_string(i)));
        order.push_back(i);
    }
    items(full, order);
    const Bytes index = read_file_bytes(dir.file("KEMTOOL.SMK"));
    run("F2 'ONE MORE' F4");
    EXPECT_EQ(row_text(45, 10, 27), "       DATA FULL !!        ") << screen_dump();
    run("F2 'ONE MORE' F4 Esc");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT");
    EXPECT_EQ(list_text(6), "ONE MORE");
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SMK")), index);
}

// The disk fills once the entry has begun.
FlowResult run_filling_disk(const std::string& dir, const std::string& keys) {
    return run_program(dir, {}, "Enter F10 F4 " + keys, [] {
        use_fake_clock(2024, 5, 15, 10, 0, 0);
        sys.pump_hook = [] {
            if (editor.editor_role == ROLE_SCHEDULE_ITEM && fault_plan.disk_full_from == 0)
                fault_plan.disk_full_from = fault_plan.write_calls + 1;
        };
    });
}

TEST_F(ItemEntry, ADiskThatFillsDuringSetKeepsTheEarlierItemsAndTheText) {
    const TestItem earlier = timed(WED, 9, 0, -1, -1, "EARLIER");
    items({earlier});
    run_filling_disk(dir.path, "F2 'LOST?' F4");
    EXPECT_EQ(row_text(45, 10, 27), "       DISK FULL !!        ") << screen_dump();
    run_filling_disk(dir.path, "F2 'LOST?' F4 Esc");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT") << screen_dump();
    EXPECT_EQ(list_text(6), "LOST?") << "the typed text stays";
    expect_files({earlier}, {0});
}

TEST_F(ItemEntry, ADiskShortOfRoomStoresNothingAndKeepsTheText) {
    // The new files of the schedule cannot get their full size.
    auto short_disk = [] {
        use_fake_clock(2024, 5, 15, 10, 0, 0);
        fault_plan.short_write_at = 1;
    };
    run_program(dir.path, {}, "Enter F10 F4 F2 'KEEP ME' F4", short_disk);
    EXPECT_EQ(row_text(45, 10, 27), "       DISK FULL !!        ") << screen_dump();
    run_program(dir.path, {}, "Enter F10 F4 F2 'KEEP ME' F4 Esc", short_disk);
    EXPECT_EQ(list_text(6), "KEEP ME");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT");
    EXPECT_EQ(kind_state.entry_count, 0);
}

TEST_F(ItemEntry, CodeAndTheTimesOfTheOutStateGoOnInTheEntry) {
    // F6 in the entry offers CODE only; the character goes in at the cursor.
    run("F2 'AC' Left F6");
    EXPECT_EQ(trimmed_row(43, 17, 30), "9 CODE");
    EXPECT_EQ(trimmed_row(43, 11, 30), "") << "no other item while an item is typed";
    run("F2 'AC' Left F6 9 Enter F4");
    const auto code = static_cast<char>(code_table_codes[0]);
    EXPECT_EQ(row_text(49, 6, 3), std::string("A") + code + "C") << screen_dump();
    EXPECT_EQ(kind_state.entry_count, 1) << "and stored";
    // The times typed in the OUT state go on into the IN state.
    no_files();
    run("'9' F5 '30' F2 'LATE' F4");
    expect_files({timed(WED, 9, 30, -1, -1, "LATE")}, {0});
}

TEST(DateEntry, TheCalendarEndsItEarlyWithWhatIsComplete) {
    struct Case {
        int kind;
        const char* keys;
        int result;
        DateEntryResult values;
        int last;
    };
    const Case cases[] = {
        {KIND_CALENDAR, "'2000' F10 F5", 0, {0, 0, 0}, 5},
        {KIND_CALENDAR, "'2000' F5 '1' F10 F5", 2, {2000, 1, 0}, 5},
        {KIND_CALENDAR, "'2000' F5 F10 F5", 0, {0, 0, 0}, 5},
        {KIND_CALENDAR, "'2000' F5 '2' F5 '15' F10 F5", 3, {2000, 2, 15}, 5},
        {KIND_CALENDAR, "'2000' F5 '2' F5 F10 F5", 2, {2000, 2, 0}, 5},
        {KIND_CALENDAR, "'2000' F5 '2' F5 '29' F5", 3, {2000, 2, 29}, 0},
        {KIND_CALENDAR, "'2000' F5 Esc", 1, {2000, 0, 0}, MODE_ESC},
        {KIND_CALENDAR, "'2000' F5 F10 F1", -1, {2000, 0, 0}, KIND_TELEPHONE},
        {KIND_SCHEDULE, "'2000' F5 '1' F10 F5", -1, {2000, 0, 0}, KIND_CALENDAR},
    };
    for (const Case& c : cases) {
        reset_for_test();
        prog.current_kind = static_cast<int16_t>(c.kind);
        prog.key_bar_state = 2;
        queue_keys(c.keys);
        DateEntryResult out;
        int last = 0;
        int r = -9;
        runs_to_end([&] { r = date_entry(out, last); });
        EXPECT_EQ(r, c.result) << c.keys;
        EXPECT_EQ(out.year, c.values.year) << c.keys;
        EXPECT_EQ(out.month, c.values.month) << c.keys;
        EXPECT_EQ(out.day, c.values.day) << c.keys;
        EXPECT_EQ(last, c.last) << c.keys;
    }
}

TEST(ItemEntryStore, ATextWithTheCombineMarkIsRefusedAndKept) {
    TempDir dir;
    reset_for_test();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    use_fake_clock(2024, 5, 15, 10, 0, 0);
    prog.current_kind = KIND_SCHEDULE;
    prog.in_flag = 1;
    schedule_mode_start();
    ScheduleItem& it = schedule.run.item;
    const uint8_t text[] = {'A', COMBINE_MARK, 'B'};
    std::copy(std::begin(text), std::end(text), it.text.begin());
    it.length = 3;
    queue_keys("F4");
    EntryExit out;
    EXPECT_TRUE(runs_to_end([&] { item_entry(ENTRY_AS_SHOWN, Command{}, out); }));
    EXPECT_TRUE(schedule.run.entry.open) << "the entry stays open";
    EXPECT_EQ(it.length, 3);
    EXPECT_EQ(it.text[1], COMBINE_MARK);
    EXPECT_EQ(kind_state.entry_count, 0);
    reset_kind_state();
    EXPECT_EQ(::chdir(cwd), 0);
}

}  // namespace
}  // namespace kem
