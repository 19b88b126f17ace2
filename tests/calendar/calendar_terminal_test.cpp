// The calendar in a real terminal (tmux): days highlighted, QUIT, the
// calendar file holds them byte for byte, and the next start shows them
// again, underlined in reverse video, with the day cursor in bold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "calendar_fixture.h"
#include "platform/clock.h"
#include "schedule/dates.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using namespace kem::test;

// Two sessions of the built program run one after the other in the same data directory, so the
// highlights the second one draws come from the files the first one left. The helpers pick a day's
// two cells out of a captured screen and judge them by their attributes alone. The test polls the
// screen after sending keys, and reads the files only once the program has exited.
const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";


// The two cells of a day's number in the first month's block.
struct DayCells {
    StyledCell tens, ones;
};
// The index k counts cells from the Sunday of the block's first week. With the 1st on a Wednesday
// (3), day 15 gives k = 17: column 43 + 4 * 3 = 55, row 7 + 2 = 9.
DayCells day_cells(const std::vector<std::vector<StyledCell>>& screen, const Date& first, int day) {
    const int k = first_weekday(first.year, first.month) + day - 1;
    const size_t col = static_cast<size_t>(43 + 4 * (k % 7)), row = static_cast<size_t>(7 + k / 7);
    DayCells c;
    // A capture smaller than the expected screen leaves both cells default-constructed instead of
    // reading past its end.
    if (row < screen.size() && col + 1 < screen[row].size()) {
        c.tens = screen[row][col];
        c.ones = screen[row][col + 1];
    }
    return c;
}

bool shown_highlighted(const DayCells& c) {
    return c.tens.reverse && c.ones.reverse && c.tens.underline && c.ones.underline;
}
// Not the opposite of shown_highlighted: a day with only one cell or one attribute set satisfies
// neither.
bool shown_plain(const DayCells& c) { return !c.tens.reverse && !c.ones.reverse && !c.tens.underline && !c.ones.underline; }
bool shown_as_cursor(const DayCells& c) { return c.tens.bold && c.ones.bold; }

TEST(CalendarTerminal, HighlightedDaysAreKeptInTheCalendarFileAndShownAtTheNextStart) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const Date today = today_utc();
    // December of the last year would appear in the second block, while day_cells reads only the
    // first.
    if (!valid_date(today) || today.year == LAST_YEAR) GTEST_SKIP() << "the clock stands outside 1901-2098";
    const Date first{today.year, today.month, 1};
    TempDir data, aside;
    TmuxOptions o;
    o.cwd = data.path;
    // The program must take its month from the same UTC date as today_utc().
    const std::string command = "TZ=UTC0; export TZ; " + start_command(aside, KEMTOOL);
    {
        TmuxSession s;
        ASSERT_EQ(tmux_start(s, command, o), 0);
        ASSERT_TRUE(pass_banner(s));
        tmux_send_keys(s, "F5");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** CALENDAR ***")) << tmux_screen_text(s);
        // Days 1 and 3 of this month, the cursor left on day 3.
        tmux_send_keys(s, "F2 Down F4 Right Right Enter");
        // Day 3 is highlighted last, so once it shows, day 1 can be checked without waiting.
        ASSERT_TRUE(tmux_wait_for(s, [&](const std::vector<std::string>&) {
            auto cells = tmux_capture_cells(s);
            return shown_highlighted(day_cells(cells, first, 3));
        })) << tmux_screen_text(s);
        auto cells = tmux_capture_cells(s);
        EXPECT_TRUE(shown_highlighted(day_cells(cells, first, 1)));
        EXPECT_FALSE(shown_as_cursor(day_cells(cells, first, 1)));
        EXPECT_TRUE(shown_as_cursor(day_cells(cells, first, 3))) << "the day cursor stands out";
        EXPECT_TRUE(shown_plain(day_cells(cells, first, 2)));
        EXPECT_FALSE(shown_as_cursor(day_cells(cells, first, 2)));
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }
    // Past midnight the program may have started in another month than the one expected here.
    if (!(today_utc() == today)) GTEST_SKIP() << "the date changed while the test ran";
    const Bytes cal = read_file_bytes(data.file("KEMTOOL.CAL"));
    EXPECT_EQ(cal, calendar_file({{today.year, today.month, {1, 3}}}));
    // One month makes a 12-byte calendar file, a 6-byte entry and 6 closing bytes, and the reserve
    // gives up exactly that much.
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.CDM")).size(), 15000u - 12u);
    EXPECT_EQ(files_in(data.path), 2) << "no schedule file and no probe is left behind";

    TmuxSession s;
    ASSERT_EQ(tmux_start(s, command, o), 0);
    ASSERT_TRUE(pass_banner(s));
    tmux_send_keys(s, "F5");
    ASSERT_TRUE(tmux_wait_for_text(s, "*** CALENDAR ***")) << tmux_screen_text(s);
    ASSERT_TRUE(tmux_wait_for(s, [&](const std::vector<std::string>&) {
        return shown_highlighted(day_cells(tmux_capture_cells(s), first, 3));
    })) << tmux_screen_text(s);
    auto cells = tmux_capture_cells(s);
    EXPECT_TRUE(shown_highlighted(day_cells(cells, first, 1)));
    EXPECT_TRUE(shown_plain(day_cells(cells, first, 2)));
    EXPECT_FALSE(shown_as_cursor(day_cells(cells, first, 3))) << "from another mode there is no cursor";
    tmux_send_keys(s, "F10 F8");
    ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.CAL")), cal);
}

}  // namespace
}  // namespace kem
