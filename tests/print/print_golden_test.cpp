// Printouts of every kind compared byte for byte with the golden files
// under tests/golden/print: the field titles and the letter separators of
// the telephone directory and the business cards, an empty field, marked
// entries and memos, a schedule item with its alarm, a schedule period
// with term items, and calendar months alone and in pairs across a new
// year and a leap day.
#include <gtest/gtest.h>

#include "print_support.h"
#include "storage/record_files.h"
#include "support/calendar_files.h"
#include "support/flow.h"
#include "support/schedule_files.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

using test::TempDir;

const std::string LB = "\x8F";  // a line break in the disk code

void write_telephone(const TempDir& d) {
    test::write_book(d.path, "KEMTOOL.TEL", "KEMTOOL.TMK",
                     {{"ADAMS", "0171 123", "1 HIGH ST" + LB + "LONDON"},
                      {"SMITH", "", "LONDON"},
                      {"SMYTHE", "0181 555", "12 THE VERY LONG ROAD BY THE OLD MILL"}},
                     {1 | mark_bit, 2, 3});
}

TEST(PrintGolden, TelephoneDirectoryWithAndWithoutTitles) {
    TempDir d;
    write_telephone(d);
    EXPECT_TRUE(test::matches_golden("telephone-titles", test::printout(d.path, "F10 F1 F6 3 4 2 1 Enter")));
    EXPECT_TRUE(test::matches_golden("telephone-plain", test::printout(d.path, "F10 F1 F6 3 4 2 2 Enter")));
    // The empty NUMBER of SMITH prints no line and no title.
    const std::string text = test::printed_lines(test::printout(d.path, "F10 F1 F6 3 4 2 1 Enter"));
    EXPECT_NE(text.find("SMITH \n          ADDRESS"), std::string::npos) << text;
}

TEST(PrintGolden, BusinessCardsSeparatedByTheirFirstLetters) {
    TempDir d;
    test::write_book(d.path, "KEMTOOL.BSI", "KEMTOOL.BMK",
                     {{"ACME", "ANNA", "ENGINEER"}, {"ACME", "BERT"}, {"BETA", "BOB"}},
                     {1 | group_head_bit, 2 | mark_bit, 3 | group_head_bit});
    const auto bytes = test::printout(d.path, "F10 F2 F6 3 4 2 1 Enter");
    EXPECT_TRUE(test::matches_golden("cards-titles", bytes));
    const std::string text = test::printed_lines(bytes);
    EXPECT_NE(text.find("                   ----------  A  ----------\n"), std::string::npos) << text;
    EXPECT_NE(text.find("                   ----------  B  ----------\n"), std::string::npos) << text;
    // Two separators for three cards: the second ACME card has none.
    size_t separators = 0;
    for (size_t at = text.find("----------  "); at != std::string::npos; at = text.find("----------  ", at + 1))
        ++separators;
    EXPECT_EQ(separators, 2u) << text;
}

TEST(PrintGolden, MemosWithTheirMarksAndNothingBetweenThem) {
    TempDir d;
    // 0xD4 and 0xA0 on the disk are the internal 0x81 and 0xB5: one
    // prints as itself, the other as a plain A.
    test::write_book(d.path, "KEMTOOL.MEM", "KEMTOOL.MMK",
                     {{"SHOPPING" + LB + "MILK" + LB + "BREAD"}, {"M\xD4NCHEN \xA0"}}, {1 | mark_bit, 2});
    const auto bytes = test::printout(d.path, "F10 F3 F6 3 4 2 Enter");
    EXPECT_TRUE(test::matches_golden("memos", bytes));
    EXPECT_EQ(test::printed_lines(bytes),
              "\n\n          >SHOPPING \n           MILK \n           BREAD\n           M\x81NCHEN A\n");
}

TEST(PrintGolden, OneScheduleItemWithItsAlarm) {
    TempDir d;
    // The fake clock's today, where picking begins.
    test::TestItem it = test::timed(Date{2026, 12, 22}, 9, 5, -1, -1, "DENTIST");
    it.alarm_hour = 8;
    it.alarm_minute = 30;
    test::write_schedule(d.path, {it});
    const auto bytes = test::printout(d.path, "F10 F4 F6 3 4 1 Enter Esc");
    EXPECT_TRUE(test::matches_golden("schedule-item", bytes));
    EXPECT_EQ(test::printed_lines(bytes),
              "\n\n2026-12-22 (TUE)   9:05       DENTIST\n                  ALARM  8:30 \n\n");
}

TEST(PrintGolden, ScheduleOfAPeriodWithTermItems) {
    TempDir d;
    test::TestItem fair = test::term_item(Date{1994, 4, 28}, Date{1994, 5, 2}, "FAIR");
    test::TestItem holiday = test::term_item(Date{1994, 5, 1}, Date{1994, 5, 3}, "HOLIDAY|BY THE SEA");
    test::TestItem meeting = test::timed(Date{1994, 5, 2}, 10, 0, 11, 30, "MEETING|ROOM 4");
    meeting.alarm_hour = 9;
    meeting.alarm_minute = 45;
    meeting.mark = true;
    // After HOLIDAY, which begins on its day, PICNIC shows no date.
    test::TestItem picnic = test::timed(Date{1994, 5, 1}, 12, 0, -1, -1, "PICNIC");
    test::TestItem call = test::timed(Date{1994, 5, 2}, -1, -1, -1, -1, "CALL BOB");
    test::TestItem gym = test::timed(Date{1994, 5, 3}, 14, 0, -1, -1, "");
    test::TestItem trip = test::term_item(Date{1994, 5, 10}, Date{1994, 5, 12}, "TRIP");
    trip.mark = true;
    test::TestItem later = test::timed(Date{1994, 6, 1}, 8, 0, -1, -1, "LATER");
    test::write_schedule(d.path, {fair, holiday, picnic, call, meeting, gym, trip, later});
    const auto bytes =
        test::printout(d.path, "F10 F4 F6 3 4 2 '1994' F5 '5' F5 '1' F5 '1994' F5 '5' F5 '31' F5 Enter");
    EXPECT_TRUE(test::matches_golden("schedule-period", bytes));
    const std::string text = test::printed_lines(bytes);
    EXPECT_EQ(text.find("LATER"), std::string::npos) << text;
    // Each term item once, though it covers several days of the period.
    EXPECT_EQ(text.find("FAIR", text.find("FAIR") + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("HOLIDAY", text.find("HOLIDAY") + 1), std::string::npos) << text;
}

TEST(PrintGolden, CalendarMonthsAloneAndInPairs) {
    TempDir d;
    test::write_file_bytes(d.file("KEMTOOL.CAL"), test::calendar_file({{1994, 11, {1, 30}},
                                                                       {1995, 1, {31}},
                                                                       {1995, 12, {25}},
                                                                       {1996, 2, {29}},
                                                                       {2026, 12, {22, 24}}}));
    // A pair across the new year (both years on one line), then February
    // of a leap year beside March.
    EXPECT_TRUE(test::matches_golden("calendar-dec-to-mar",
                                     test::printout(d.path, "F10 F5 F6 3 4 2 '1995' F5 '12' F5 '1996' F5 '3' F5 Enter")));
    // Three months: a pair, then the third alone.
    EXPECT_TRUE(test::matches_golden("calendar-three-months",
                                     test::printout(d.path, "F10 F5 F6 3 4 2 '1994' F5 '11' F5 '1995' F5 '1' F5 Enter")));
    // March to March of the same year prints nothing at all.
    EXPECT_TRUE(test::printout(d.path, "F10 F5 F6 3 4 2 '1994' F5 '3' F5 '1994' F5 '3' F5 Enter").empty());
    // One picked month, the cursor's.
    EXPECT_TRUE(test::matches_golden("calendar-month", test::printout(d.path, "F10 F5 F6 3 4 1 Enter Esc")));
}

}  // namespace
}  // namespace kem
