// Term items on the headless grid: TERM DATA ITEM ENTRY from the current
// date with its TO row, the term copy and date change with their FROM and
// TO rows, the dates given the wrong way round, CLEAR in the FROM row and
// the day that does not exist in the year typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schedule/schedule_state.h"
#include "screen/program_state.h"
#include "support/flow.h"
#include "support/schedule_files.h"
#include "schedule_screen_fixture.h"

namespace kem {
namespace {

using namespace kem::test;

class TermEntry : public ScheduleScreen {
protected:
    void expect_index(const std::vector<TestItem>& list, const std::vector<int>& order) {
        EXPECT_EQ(used_index(read_file_bytes(dir.file("KEMTOOL.SMK"))), used_index(schedule_index_file(list, order)))
            << screen_dump();
        EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SCH")), schedule_data_file(list));
    }
    static std::string range_line() { return row_text(46, 5, 25); }
};

TEST_F(TermEntry, ANewTermItemEndingBeforeTheCurrentDateIsStoredTheRightWayRound) {
    today = {2024, 3, 10};
    run("F2 F6 1");
    EXPECT_EQ(row_text(45, 4, 20), "TERM DATA ITEM ENTRY");
    EXPECT_EQ(row_text(43, 6, 31), "FROM:      2024 - 3  - 10 (SUN)");
    EXPECT_EQ(code_at(61, 8), 221);
    // The field label stands over the colon while the date is typed.
    EXPECT_EQ(row_text(45, 10, 8), "TO  YEAR");
    run("F2 F6 1 '2024' F5 '3' F5");
    EXPECT_EQ(row_text(45, 10, 22), "TO  DATE 2024 - 3  -  ") << screen_dump();
    run("F2 F6 1 '2024' F5 '3' F5 '5' F5");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT");
    EXPECT_EQ(range_line(), "2024- 3-10  -  2024- 3- 5");
    // The text is entered as any item's; IN/OUT is refused meanwhile.
    run("F2 F6 1 '2024' F5 '3' F5 '5' F5 'FAIR' F2");
    EXPECT_EQ(prog.in_flag, 1);
    EXPECT_EQ(list_text(6), "FAIR");
    run("F2 F6 1 '2024' F5 '3' F5 '5' F5 'FAIR' F4");
    expect_index({term_item({2024, 3, 5}, {2024, 3, 10}, "FAIR")}, {0});
    // The schedule moved to the earlier date.
    EXPECT_EQ(date_line(), "2024 -  3 -  5 (TUE)");
    EXPECT_TRUE(is_reverse(10, row_of(2)));
    EXPECT_EQ(code_at(11, row_of(2)), 24) << "the term begins on Tuesday";
    EXPECT_EQ(code_at(11, row_of(3)), 179);
    EXPECT_EQ(list_text(6), "FAIR");
}

TEST_F(TermEntry, EscAndClearLeaveTheTermEntry) {
    today = {2024, 3, 10};
    run("F2 F6 1 '2024' Esc");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_EQ(date_line(), "2024 -  3 - 10 (SUN)");
    EXPECT_EQ(trimmed_row(42, 6, 33), "");
    // CLEAR in the text: a new normal item under the usual date line.
    run("F2 F6 1 '2024' F5 '3' F5 '12' F5 'FAIR' F1");
    EXPECT_EQ(date_line(), "2024 -  3 - 10 (SUN)");
    EXPECT_EQ(row_text(45, 4, 10), "DATA INPUT");
    EXPECT_FALSE(schedule.run.item.term);
    run("F2 F6 1 '2024' F5 '3' F5 '12' F5 'FAIR' F1 'LUNCH' F4");
    expect_index({timed(today, -1, -1, -1, -1, "LUNCH")}, {0});
}

TEST_F(TermEntry, ClearInTheFromRowOfACopyEmptiesBothRows) {
    today = {2024, 5, 2};
    const TestItem trip = term_item({2024, 5, 1}, {2024, 5, 3}, "TRIP");
    items({trip});
    run("F2 F6 6");
    EXPECT_EQ(row_text(45, 4, 19), "TERM DATA ITEM COPY");
    EXPECT_EQ(row_text(54, 6, 14), "2024 - 5  - 1 ");
    EXPECT_EQ(row_text(45, 10, 23), "TO:      2024 - 5  - 3 ");
    EXPECT_EQ(row_text(47, 6, 6), "  YEAR");
    run("F2 F6 6 F1");
    EXPECT_EQ(row_text(47, 6, 28), "  YEAR" + std::string(22, ' ')) << screen_dump();
    EXPECT_EQ(trimmed_row(45, 8, 30), "");
    EXPECT_EQ(trimmed_row(45, 10, 30), "");
    // The TO date must then be typed in full.
    run("F2 F6 6 F1 '2024' F5 '6' F5 '1' F5");
    EXPECT_EQ(row_text(43, 6, 31), "FROM:      2024 - 6  - 1  (SAT)");
    EXPECT_EQ(row_text(45, 10, 8), "TO  YEAR");
    EXPECT_EQ(row_text(54, 10, 4), "    ");
    EXPECT_EQ(code_at(61, 8), 221);
    run("F2 F6 6 F1 '2024' F5 '6' F5 '1' F5 F5");
    EXPECT_EQ(row_text(47, 10, 6), "  YEAR") << "an empty year is asked again";
    run("F2 F6 6 F1 '2024' F5 '6' F5 '1' F5 '2024' F5 '6' F5 '4' F5");
    EXPECT_EQ(range_line(), "2024- 6- 1  -  2024- 6- 4");
    run("F2 F6 6 F1 '2024' F5 '6' F5 '1' F5 '2024' F5 '6' F5 '4' F5 F4");
    expect_index({trip, term_item({2024, 6, 1}, {2024, 6, 4}, "TRIP")}, {0, 1});
}

TEST_F(TermEntry, ADayThatTheNewYearLacksIsAskedAgain) {
    today = {2000, 2, 25};
    const TestItem leap = term_item({2000, 2, 20}, {2000, 2, 29}, "LEAP");
    items({leap});
    // The FROM date as it stands, then the TO year 1999 and the day 29 that
    // stands in the field.
    const std::string to_1999 = "F2 F6 6 F5 F5 F5 '1999' F5 F5 F5";
    run(to_1999);
    EXPECT_EQ(row_text(47, 10, 6), "  DATE") << screen_dump();
    EXPECT_EQ(row_text(66, 10, 2), "  ");
    run(to_1999 + " '29'");
    EXPECT_EQ(row_text(66, 10, 2), "9 ") << "no 29 February 1999";
    // FROM after TO: stored the other way round.
    run(to_1999 + " '29' F5 F4");
    expect_index({leap, term_item({1999, 2, 9}, {2000, 2, 20}, "LEAP")}, {1, 0});
    // In 2000 the 29th stands.
    items({leap});
    run("F2 F6 6 F5 F5 F5 F5 F5 F5");
    EXPECT_EQ(range_line(), "2000- 2-20  -  2000- 2-29");
}

TEST_F(TermEntry, DateChangeAndEditKeepTheRecord) {
    today = {2024, 5, 2};
    const TestItem trip = term_item({2024, 5, 1}, {2024, 5, 3}, "TRIP");
    const TestItem later = timed({2024, 5, 5}, 9, 0, -1, -1, "LATER");
    items({trip, later});
    run("F2 F6 8");
    EXPECT_EQ(row_text(45, 4, 26), "TERM DATA ITEM DATE CHANGE");
    run("F2 F6 8 F5 F5 '6' F5 F5 F5 '7' F5 F4");
    TestItem moved = trip;
    moved.date = {2024, 5, 6};
    moved.to = {2024, 5, 7};
    expect_index({moved, later}, {1, 0});
    // DATA ITEM EDIT shows the range and changes the text only.
    items({trip, later});
    run("F2 F6 4");
    EXPECT_EQ(range_line(), "2024- 5- 1  -  2024- 5- 3");
    EXPECT_EQ(list_text(6), "TRIP");
    run("F2 F6 4 'SHIP' F4");
    TestItem renamed = trip;
    renamed.text = "SHIP";
    expect_index({renamed, later}, {0, 1});
}

}  // namespace
}  // namespace kem
