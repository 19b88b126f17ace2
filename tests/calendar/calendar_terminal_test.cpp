// The calendar in a real terminal (tmux): days highlighted, QUIT, the
// calendar file holds them byte for byte, and the next start shows them
// again, underlined in reverse video; the day cursor between brackets with
// the terminal's own cursor on it, in colour and in monochrome terminals.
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


// Where a day's number stands in the first month's block: its tens, its
// ones one column on.
void day_place(const Date& first, int day, int& col, int& row) {
    const int k = first_weekday(first.year, first.month) + day - 1;
    col = 43 + 4 * (k % 7);
    row = 7 + k / 7;
}

// The two cells of a day's number, and the cells before the number and
// after its mark.
struct DayCells {
    StyledCell before, tens, ones, after;
};
DayCells day_cells(const std::vector<std::vector<StyledCell>>& screen, const Date& first, int day) {
    int col = 0, row = 0;
    day_place(first, day, col, row);
    auto cell = [&](int c) {
        const auto r = static_cast<size_t>(row), i = static_cast<size_t>(c);
        return r < screen.size() && i < screen[r].size() ? screen[r][i] : StyledCell{" "};
    };
    return DayCells{cell(col - 1), cell(col), cell(col + 1), cell(col + 3)};
}

bool shown_highlighted(const DayCells& c) {
    return c.tens.reverse && c.ones.reverse && c.tens.underline && c.ones.underline;
}
bool shown_plain(const DayCells& c) { return !c.tens.reverse && !c.ones.reverse && !c.tens.underline && !c.ones.underline; }
bool shown_as_cursor(const DayCells& c) {
    return c.tens.bold && c.ones.bold && c.before.text == "[" && c.after.text == "]";
}
// The cell after a day's mark is the one before the next day's number:
// it may hold the next day's opening bracket, never this day's closing one.
bool shown_without_cursor(const DayCells& c) {
    return !c.tens.bold && !c.ones.bold && c.before.text != "[" && c.after.text != "]";
}

TEST(CalendarTerminal, HighlightedDaysAreKeptInTheCalendarFileAndShownAtTheNextStart) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const Date today = today_utc();
    if (!valid_date(today) || today.year == LAST_YEAR) GTEST_SKIP() << "the clock stands outside 1901-2098";
    const Date first{today.year, today.month, 1};
    TempDir data, aside;
    TmuxOptions o;
    o.cwd = data.path;
    const std::string command = "TZ=UTC0; export TZ; " + start_command(aside, KEMTOOL);
    {
        TmuxSession s;
        ASSERT_EQ(tmux_start(s, command, o), 0);
        ASSERT_TRUE(pass_banner(s));
        tmux_send_keys(s, "F5");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** CALENDAR ***")) << tmux_screen_text(s);
        // Days 1 and 3 of this month, the cursor left on day 3.
        tmux_send_keys(s, "F2 Down F4 Right Right Enter");
        ASSERT_TRUE(tmux_wait_for(s, [&](const std::vector<std::string>&) {
            auto cells = tmux_capture_cells(s);
            return shown_highlighted(day_cells(cells, first, 3));
        })) << tmux_screen_text(s);
        auto cells = tmux_capture_cells(s);
        EXPECT_TRUE(shown_highlighted(day_cells(cells, first, 1)));
        EXPECT_TRUE(shown_without_cursor(day_cells(cells, first, 1)));
        EXPECT_TRUE(shown_as_cursor(day_cells(cells, first, 3))) << "the day cursor stands out";
        EXPECT_TRUE(shown_plain(day_cells(cells, first, 2)));
        EXPECT_TRUE(shown_without_cursor(day_cells(cells, first, 2)));
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }
    if (!(today_utc() == today)) GTEST_SKIP() << "the date changed while the test ran";
    const Bytes cal = read_file_bytes(data.file("KEMTOOL.CAL"));
    EXPECT_EQ(cal, calendar_file({{today.year, today.month, {1, 3}}}));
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
    EXPECT_TRUE(shown_without_cursor(day_cells(cells, first, 3))) << "from another mode there is no cursor";
    EXPECT_EQ(tmux_query(s, "#{cursor_flag}"), "0");
    tmux_send_keys(s, "F10 F8");
    ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.CAL")), cal);
}

// The terminal's cursor: where it stands and whether it shows.
std::string terminal_cursor(TmuxSession& s) { return tmux_query(s, "#{cursor_flag} #{cursor_x},#{cursor_y}"); }
std::string cursor_on_day(const Date& first, int day) {
    int col = 0, row = 0;
    day_place(first, day, col, row);
    return "1 " + std::to_string(col + 1) + "," + std::to_string(row);
}

TEST(CalendarTerminal, TheDayCursorIsUnmistakableOnAPlainAndOnAHighlightedDay) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const Date today = today_utc();
    if (!valid_date(today) || today.year == LAST_YEAR) GTEST_SKIP() << "the clock stands outside 1901-2098";
    const Date first{today.year, today.month, 1};
    // xterm-mono: no colour, and no way to hide the terminal's cursor.
    for (const char* term : {"tmux-256color", "xterm-mono"}) {
        SCOPED_TRACE(term);
        TempDir data, aside;
        TmuxOptions o;
        o.cwd = data.path;
        o.term = term;
        TmuxSession s;
        ASSERT_EQ(tmux_start(s, "TZ=UTC0; export TZ; " + start_command(aside, KEMTOOL), o), 0);
        ASSERT_TRUE(pass_banner(s));
        tmux_send_keys(s, "F5");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** CALENDAR ***")) << tmux_screen_text(s);
        if (std::string(term) == "tmux-256color") {
            EXPECT_EQ(tmux_query(s, "#{cursor_flag}"), "0") << "no day cursor yet";
        }
        // Day 1 highlighted under the cursor.
        tmux_send_keys(s, "F2 Down F4");
        ASSERT_TRUE(tmux_wait_for(s, [&](const std::vector<std::string>&) {
            return shown_highlighted(day_cells(tmux_capture_cells(s), first, 1));
        })) << tmux_screen_text(s);
        EXPECT_TRUE(shown_as_cursor(day_cells(tmux_capture_cells(s), first, 1))) << tmux_screen_text(s);
        EXPECT_EQ(terminal_cursor(s), cursor_on_day(first, 1));
        // On to day 2, a plain one: the brackets and the cursor go with it.
        tmux_send_keys(s, "Right");
        ASSERT_TRUE(tmux_wait_for(s, [&](const std::vector<std::string>&) {
            return shown_as_cursor(day_cells(tmux_capture_cells(s), first, 2));
        })) << tmux_screen_text(s);
        const auto cells = tmux_capture_cells(s);
        EXPECT_TRUE(shown_plain(day_cells(cells, first, 2)));
        EXPECT_TRUE(shown_highlighted(day_cells(cells, first, 1)));
        EXPECT_TRUE(shown_without_cursor(day_cells(cells, first, 1)));
        EXPECT_EQ(terminal_cursor(s), cursor_on_day(first, 2));
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }
}

}  // namespace
}  // namespace kem
