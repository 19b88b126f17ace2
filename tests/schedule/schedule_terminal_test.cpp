// The schedule in a real terminal (tmux): a schedule built by the test from
// the file formats shows its week and the list of today, QUIT, and the
// files are as they were, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "schedule/dates.h"
#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/schedule_files.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using namespace kem::test;

const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";

// Pads with a blank, not a zero, as the screen does: 5 gives " 5" and 15 gives "15".
std::string two_digits(int v) { return (v < 10 ? " " : "") + std::to_string(v); }

TEST(ScheduleTerminal, AWeekBuiltFromTheFormatsIsShownAndLeftUnchanged) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    // The program runs as a process of its own on the real clock, so the test takes the real date
    // and builds its items around it.
    const Date today = today_utc();
    if (!valid_date(today)) GTEST_SKIP() << "the clock stands outside 1901-2099";
    // The program works in data, whose files are counted at the end; aside goes to start_command,
    // so nothing put there enters that count.
    TempDir data, aside;
    // The bar in the text parts two lines on the screen: ROOM 4 is looked for one row below
    // PLANNING MEETING.
    TestItem meeting = timed(today, 9, 0, 10, 30, "PLANNING MEETING|ROOM 4");
    meeting.mark = true;
    meeting.alarm_hour = 8;
    meeting.alarm_minute = 45;
    // On the last two days of 2099 the day after tomorrow is no valid date; the term then ends
    // today, which still puts it in today's list.
    Date to = next_day(next_day(today));
    if (!valid_date(to)) to = today;
    std::vector<TestItem> items = {meeting, timed(today, -1, -1, -1, -1, "BUY FLOWERS"),
                                   term_item(today, to, "CONFERENCE"), timed(next_day(today), 8, 0, -1, -1, "LATER")};
    // In the order of the index: the term item, the untimed item, 09:00, the next day.
    write_schedule(data.path, items, {2, 1, 0, 3});
    // Taken before the program starts, these bytes are what both files must still hold after QUIT.
    const auto sch = read_file_bytes(data.file("KEMTOOL.SCH"));
    const auto smk = read_file_bytes(data.file("KEMTOOL.SMK"));

    TmuxSession s;
    TmuxOptions o;
    o.cwd = data.path;
    // TZ is exported ahead of the program so that its local day is the UTC day that today_utc
    // gives; in another zone the two could differ for part of the day.
    ASSERT_EQ(tmux_start(s, "TZ=UTC0; export TZ; " + start_command(aside, KEMTOOL), o), 0);
    ASSERT_TRUE(pass_banner(s));
    tmux_send_keys(s, "F4");
    // The program draws in its own time, so the screen is captured only once an item of the list
    // has appeared.
    ASSERT_TRUE(tmux_wait_for_text(s, "PLANNING MEETING")) << tmux_screen_text(s);
    auto rows = tmux_capture(s);
    // Asked after the capture: if midnight passed since the items were built, the screen may show
    // the list of another day.
    if (!(today_utc() == today)) GTEST_SKIP() << "the date changed while the test ran";
    // The lowest row read below is 7 + 2 * 6 = 19, the one for Saturday, so twenty rows must be
    // there before any is indexed.
    ASSERT_GE(rows.size(), 20u);
    EXPECT_NE(rows[2].find("*** SCHEDULE ***"), std::string::npos) << tmux_screen_text(s);
    // The date line and today's row of the week.
    std::string date = std::to_string(today.year) + " - " + two_digits(today.month) + " - " + two_digits(today.day);
    EXPECT_NE(rows[5].find(date + " (" + weekday_names[weekday_of(today)] + ")"), std::string::npos)
        << tmux_screen_text(s);
    // Weekdays count from Sunday as 0 and stand two rows apart: Wednesday is 3 and lies in row 13.
    int w = weekday_of(today);
    EXPECT_NE(rows[static_cast<size_t>(7 + 2 * w)].find(std::string(weekday_names[w]) + " " + two_digits(today.day)),
              std::string::npos)
        << tmux_screen_text(s);
    // The list of today in its order.
    EXPECT_NE(rows[6].find("CONFERENCE"), std::string::npos) << tmux_screen_text(s);
    EXPECT_NE(rows[7].find("BUY FLOWERS"), std::string::npos);
    EXPECT_NE(rows[8].find(" 9:00"), std::string::npos);
    EXPECT_NE(rows[8].find("PLANNING MEETING"), std::string::npos);
    // The meeting fills three rows: the start time with the first text line in 8, the second line
    // in 9 and the end time in 10.
    EXPECT_NE(rows[9].find("ROOM 4"), std::string::npos);
    EXPECT_NE(rows[10].find("10:30"), std::string::npos);
    // Row 11 is the first one behind the meeting, where a fourth item would follow.
    EXPECT_EQ(rows[11].find("LATER"), std::string::npos) << "tomorrow's item is not in today's list";

    tmux_send_keys(s, "F10 F8");
    ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.SCH")), sch);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.SMK")), smk);
    EXPECT_EQ(files_in(data.path), 2) << "no calendar file and no probe is left behind";
}

// A field of the date entry: its digits and DATE/TIME.
std::string date_field(int value) { return "'" + std::to_string(value) + "' F5"; }

// Two runs share one data directory: the first types three items and its files are compared with
// ones built from the formats, the second must show the items from those files alone.
TEST(ScheduleTerminal, ItemsTypedInAreStoredInTheFormatsAndShownAgain) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const Date today = today_utc();
    const Date to = next_day(next_day(today));
    // Here the end date is typed in and compared, so there is no falling back to today as in the
    // test above.
    if (!valid_date(today) || !valid_date(to)) GTEST_SKIP() << "the clock stands too near the ends of 1901-2099";
    TempDir data, aside;
    TmuxOptions o;
    o.cwd = data.path;
    const std::string command = "TZ=UTC0; export TZ; " + start_command(aside, KEMTOOL);
    {
        // The inner scope ends this session's object before the second one is started on the same
        // files.
        TmuxSession s;
        ASSERT_EQ(tmux_start(s, command, o), 0);
        ASSERT_TRUE(pass_banner(s));
        tmux_send_keys(s, "F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** SCHEDULE ***")) << tmux_screen_text(s);
        // 09:30-10:00 from the hour typed as text, then an item without times.
        tmux_send_keys(s, "F2 '9' F5 '30' F5 '10' Enter 'PLANNING' F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "PLANNING")) << tmux_screen_text(s);
        // No F2 is needed this time: F4 stores an item and leaves the entry open for the next.
        tmux_send_keys(s, "'LUNCH' F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "LUNCH")) << tmux_screen_text(s);
        // A term item from today for three days.
        tmux_send_keys(s, "F6 1");
        ASSERT_TRUE(tmux_wait_for_text(s, "TERM DATA ITEM ENTRY")) << tmux_screen_text(s);
        // Only the TO date is typed, since FROM is the current date. For 17 May 2024 the keys are
        // '2024' F5 '5' F5 '17' F5.
        tmux_send_keys(s, date_field(to.year) + " " + date_field(to.month) + " " + date_field(to.day));
        ASSERT_TRUE(tmux_wait_for_text(s, "DATA INPUT")) << tmux_screen_text(s);
        tmux_send_keys(s, "'CONFERENCE' F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "CONFERENCE")) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }
    if (!(today_utc() == today)) GTEST_SKIP() << "the date changed while the test ran";
    // Listed in the order typed, which is the order of the records in the data file; only the
    // index puts them in the order of the list.
    const std::vector<TestItem> typed = {timed(today, 9, 30, 10, 0, "PLANNING"), timed(today, -1, -1, -1, -1, "LUNCH"),
                                         term_item(today, to, "CONFERENCE")};
    const auto sch = read_file_bytes(data.file("KEMTOOL.SCH"));
    const auto smk = read_file_bytes(data.file("KEMTOOL.SMK"));
    EXPECT_EQ(sch, schedule_data_file(typed));
    // The index is compared whole, including what lies behind its entries, where the tests on the
    // headless grid cut it with used_index.
    EXPECT_EQ(smk, schedule_index_file(typed, {2, 1, 0})) << "the term item first, then the untimed item";
    EXPECT_EQ(files_in(data.path), 3) << "the pair and the file of its entries' UIDs";

    TmuxSession s;
    ASSERT_EQ(tmux_start(s, command, o), 0);
    ASSERT_TRUE(pass_banner(s));
    tmux_send_keys(s, "F4");
    ASSERT_TRUE(tmux_wait_for_text(s, "PLANNING")) << tmux_screen_text(s);
    auto rows = tmux_capture(s);
    ASSERT_GE(rows.size(), 20u);
    EXPECT_NE(rows[6].find("CONFERENCE"), std::string::npos) << tmux_screen_text(s);
    EXPECT_NE(rows[7].find("LUNCH"), std::string::npos);
    EXPECT_NE(rows[8].find(" 9:30"), std::string::npos);
    EXPECT_NE(rows[8].find("PLANNING"), std::string::npos);
    // The end time stands two rows below the start even though PLANNING has a single text line.
    EXPECT_NE(rows[10].find("10:00"), std::string::npos);
    int w = weekday_of(today);
    EXPECT_NE(rows[static_cast<size_t>(7 + 2 * w)].find(std::string(weekday_names[w]) + " " + two_digits(today.day)),
              std::string::npos)
        << tmux_screen_text(s);
    // This run only looked at the schedule, so leaving it must not change a byte of what the first
    // run stored.
    tmux_send_keys(s, "F10 F8");
    ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.SCH")), sch);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.SMK")), smk);
}

}  // namespace
}  // namespace kem
